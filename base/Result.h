// Result<T, E>: a value, or the reason there is none. The one way the
// project says whether something worked: a Result is true when it holds its
// value, false when it holds an error.
//
// It is the subset of C++23's std::expected the project uses, spelt the same
// way (value(), error(), operator*, operator->, has_value()), so that it can
// become std::expected once every compiler the project builds with has it
// (clang 14, which builds the fuzz targets, does not accept libstdc++'s).
//
//     Result<std::string, FileError> read = readTextFile(path);
//     if (!read)
//         return fail(read.error());
//     use(*read);
//
//     Result<void, FileError> written = writeTextFile(path, bytes);
//     if (!written) ...
//
// Reaching for the side a Result does not hold (value() or * or -> of an
// error, error() of a value) is a fault in the caller, not a failure to
// report: it ends the program with a message naming what was reached for, in
// every build, as absl::StatusOr does, rather than read whatever the storage
// holds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <variant>

namespace vormelin {

// The error side of a Result under construction, as std::unexpected.
namespace detail {

// Ends the program: a Result was asked for the side it does not hold.
[[noreturn, gnu::cold, gnu::noinline]] inline void wrongSideOfResult(const char* what) noexcept
{
    std::fprintf(stderr, "vormelin: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

inline constexpr const char* kValueOfError = "Result::value() (or * or ->) of a Result that holds an error";
inline constexpr const char* kErrorOfValue = "Result::error() of a Result that holds a value";

}  // namespace detail

template <typename E>
struct Failure {
    E error;
};

template <typename E>
Failure<std::decay_t<E>> fail(E&& error)
{
    return {std::forward<E>(error)};
}

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <typename G, typename = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Failure<G> failure) : state_(std::in_place_index<1>, std::move(failure.error))
    {
    }

    bool has_value() const noexcept { return state_.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return checked<0>(); }
    const T& value() const& { return checked<0>(); }
    T&& value() && { return std::move(checked<0>()); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(checked<0>()); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { return checked<1>(); }
    const E& error() const& { return checked<1>(); }
    E&& error() && { return std::move(checked<1>()); }

private:
    template <std::size_t I>
    auto& checked() const&
    {
        if (state_.index() != I) [[unlikely]]
            detail::wrongSideOfResult(I == 0 ? detail::kValueOfError : detail::kErrorOfValue);
        return *std::get_if<I>(&state_);
    }
    template <std::size_t I>
    auto& checked() &
    {
        if (state_.index() != I) [[unlikely]]
            detail::wrongSideOfResult(I == 0 ? detail::kValueOfError : detail::kErrorOfValue);
        return *std::get_if<I>(&state_);
    }

    std::variant<T, E> state_;
};

// Success with nothing to return, or the error.
template <typename E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <typename G, typename = std::enable_if_t<std::is_constructible_v<E, G&&>>>
    Result(Failure<G> failure) : failed_(true), error_(std::move(failure.error))
    {
    }

    bool has_value() const noexcept { return !failed_; }
    explicit operator bool() const noexcept { return has_value(); }

    E& error() &
    {
        checkFailed();
        return error_;
    }
    const E& error() const&
    {
        checkFailed();
        return error_;
    }
    E&& error() &&
    {
        checkFailed();
        return std::move(error_);
    }

private:
    void checkFailed() const noexcept
    {
        if (!failed_) [[unlikely]]
            detail::wrongSideOfResult(detail::kErrorOfValue);
    }

    bool failed_ = false;
    E error_{};
};

}  // namespace vormelin
