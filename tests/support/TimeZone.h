#pragma once
// Sets the process's time zone (TZ) for the life of the object, and puts the former one
// back at its end.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace zibtest {

class ScopedTimeZone {
public:
    // `zone`: a POSIX TZ text ("CET-1CEST,M3.5.0,M10.5.0/3") or a zone name
    // (":Europe/Paris").
    explicit ScopedTimeZone(const std::string& zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Central European time with its summer time, without the system's zone files.
inline constexpr const char* kParisTime = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace zibtest
