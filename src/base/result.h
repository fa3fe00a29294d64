#pragma once

#include <optional>
#include <utility>
#include <variant>

#include <QString>

namespace lumetta {

// What kind of failure an Error is, for the code that decides what to do with it. The message
// is for people; decisions are made on the code.
enum class ErrorCode
{
    Failed,           // anything not listed below
    InputUnreadable,  // a file the user chose (project, picture, music) cannot be read
    OutputUnwritable, // an output file cannot be written
};

// A failure a user can act on: the message names the file or value and the problem, for
// example "cannot read /x/y.jpg: not a picture".
struct Error
{
    Error() = default;
    explicit Error(QString text, ErrorCode kind = ErrorCode::Failed)
        : message(std::move(text)), code(kind)
    {}

    QString message;
    ErrorCode code = ErrorCode::Failed;
};

// A value or an Error. Core functions that can fail return this instead of throwing.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_state(std::move(value)) {}
    Result(Error error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(m_state); }
    T& value() & { return std::get<T>(m_state); }
    T&& value() && { return std::get<T>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const Error& error() const { return std::get<Error>(m_state); }
    const QString& errorMessage() const { return error().message; }

private:
    std::variant<T, Error> m_state;
};

// For operations that return nothing but can fail.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    const Error& error() const { return *m_error; }
    const QString& errorMessage() const { return m_error->message; }

private:
    std::optional<Error> m_error;
};

} // namespace lumetta
