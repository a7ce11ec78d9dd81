#pragma once

namespace purslet {

// A moment in time: seconds since 1970-01-01 00:00 UTC. Calendar questions (months, days)
// live in Calendar.h and are answered in the process's time zone.
struct Date {
    double seconds = 0.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSince1970) : seconds(secondsSince1970) {}

    // Spelled out rather than defaulted with <=>: Qt's moc reads headers in C++17 mode.
    constexpr bool operator==(const Date& other) const { return seconds == other.seconds; }
    constexpr bool operator!=(const Date& other) const { return seconds != other.seconds; }
    constexpr bool operator<(const Date& other) const { return seconds < other.seconds; }
    constexpr bool operator<=(const Date& other) const { return seconds <= other.seconds; }
    constexpr bool operator>(const Date& other) const { return seconds > other.seconds; }
    constexpr bool operator>=(const Date& other) const { return seconds >= other.seconds; }
    constexpr Date operator+(double delta) const { return Date(seconds + delta); }
    constexpr Date operator-(double delta) const { return Date(seconds - delta); }
    constexpr double operator-(Date other) const { return seconds - other.seconds; }
};

} // namespace purslet
