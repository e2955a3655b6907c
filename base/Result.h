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
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace vormelin {

// The error side of a Result under construction, as std::unexpected.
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
        assert(state_.index() == I);
        return *std::get_if<I>(&state_);
    }
    template <std::size_t I>
    auto& checked() &
    {
        assert(state_.index() == I);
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
        assert(failed_);
        return error_;
    }
    const E& error() const&
    {
        assert(failed_);
        return error_;
    }
    E&& error() &&
    {
        assert(failed_);
        return std::move(error_);
    }

private:
    bool failed_ = false;
    E error_{};
};

}  // namespace vormelin
