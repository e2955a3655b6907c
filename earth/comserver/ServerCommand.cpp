#include "earth/comserver/EarthComServer.h"

#include <algorithm>
#include <cctype>

namespace vormelin::earth::comserver {
namespace {

bool sameLetters(std::string_view a, std::string_view b) noexcept
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

ServerCommand serverCommandOf(std::string_view argument) noexcept
{
    if (argument.size() < 2 || (argument.front() != '/' && argument.front() != '-'))
        return ServerCommand::none;
    const std::string_view name = argument.substr(1);
    if (sameLetters(name, "RegServer"))
        return ServerCommand::registerServer;
    if (sameLetters(name, "UnregServer"))
        return ServerCommand::unregisterServer;
    if (sameLetters(name, "Embedding") || sameLetters(name, "Automation"))
        return ServerCommand::startedByCom;
    return ServerCommand::none;
}

}  // namespace vormelin::earth::comserver
