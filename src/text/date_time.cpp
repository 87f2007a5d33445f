#include "text/date_time.h"

namespace batkit::text {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Division rounding towards minus infinity, and its non-negative remainder.
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
// For -1 ms the day is -1 and the remainder 86399999, the last millisecond of 1969-12-31; plain /
// and % would give day 0 and a negative time.
constexpr int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The sign goes before the zeros and does not count towards width, so -5 at width 4 gives "-0005".
// Longer values are not cut.
void appendPadded(std::string& out, int64_t value, int width) {
    std::string digits;
    const bool negative = value < 0;
    // Negated as unsigned, because the lowest int64 has no positive counterpart.
    uint64_t v = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + v % 10));
        v /= 10;
    } while (v != 0);
    if (negative) out += '-';
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out += '0';
    out += digits;
}

}  // namespace

// Era-based conversion: a 400-year era has 146097 days, and counting the
// year from March puts the leap day at the end of the year.
int64_t daysFromCivil(int64_t year, int month, int day) {
    const int64_t y = year - (month <= 2);
    const int64_t era = floorDiv(y, 400);
    const int64_t yoe = y - era * 400;                                       // 0..399
    // Months count from March as 0 to February as 11; (153 * m + 2) / 5 is the number of days
    // before month m: 31 for April, 61 for May.
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;  // 0..365
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;               // 0..146096
    // 719468 is the day number of 1970-01-01 counted from 0000-03-01, so that date yields 0.
    return era * 146097 + doe - 719468;
}

CivilTime civilFromMilliseconds(int64_t ms) {
    CivilTime t;
    const int64_t days = floorDiv(ms, kMsPerDay);
    int64_t rest = floorMod(ms, kMsPerDay);
    t.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.hour = static_cast<int>(rest / 3600);
    t.weekday = static_cast<int>(floorMod(days + 4, 7));  // 1970-01-01 was a Thursday

    const int64_t z = days + 719468;
    const int64_t era = floorDiv(z, 146097);
    const int64_t doe = z - era * 146097;                                   // 0..146096
    // The corrections take the leap days out before dividing by 365. On the era's last day, 146096
    // - 100 + 4 - 1 = 145999, which gives year 399 and not 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);            // 0..365
    // Inverse of the month formula above: day 30 gives 152 / 153 = 0, still March, and day 31
    // gives 1, April.
    const int64_t mp = (5 * doy + 2) / 153;                                 // 0..11, from March
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted in the year that began the March before, so they get one
    // year more.
    t.year = yoe + era * 400 + (t.month <= 2);
    return t;
}

int64_t millisecondsFromCivil(const CivilTime& t) {
    return daysFromCivil(t.year, t.month, t.day) * kMsPerDay +
           ((t.hour * 60 + t.minute) * 60 + t.second) * int64_t{1000} + t.millisecond;
}

std::string formatDateTime(std::string_view format, const CivilTime& t, int64_t unixSeconds,
                           const Encoding& encoding) {
    if (format.empty()) format = "yyyy-MM-dd HH:mm:ss";
    std::string out;
    size_t i = 0;
    auto takes = [&](std::string_view token) {
        if (format.substr(i, token.size()) != token) return false;
        i += token.size();
        return true;
    };
    while (i < format.size()) {
        if (takes("yyyy")) appendPadded(out, t.year, 4);
        else if (takes("yy")) appendPadded(out, floorMod(t.year, 100), 2);
        else if (takes("MMM")) out += kMonths[t.month - 1];
        else if (takes("MM")) appendPadded(out, t.month, 2);
        else if (takes("dddd")) out += kWeekdays[t.weekday];
        else if (takes("ddd")) out.append(kWeekdays[t.weekday], 3);
        else if (takes("dd")) appendPadded(out, t.day, 2);
        else if (takes("HH")) appendPadded(out, t.hour, 2);
        else if (takes("hh")) appendPadded(out, (t.hour + 11) % 12 + 1, 2);
        else if (takes("mm")) appendPadded(out, t.minute, 2);
        else if (takes("ss")) appendPadded(out, t.second, 2);
        else if (takes("fff")) appendPadded(out, t.millisecond, 3);
        else if (takes("tt")) out += t.hour < 12 ? "AM" : "PM";
        else if (takes("unix")) appendPadded(out, unixSeconds, 1);
        else {
            const size_t n = characterSize(encoding, format, i);
            out.append(format.substr(i, n));
            i += n;
        }
    }
    return out;
}

const char* formatMistake(std::string_view format, const Encoding& encoding) {
    const Characters characters(encoding, format);
    const auto has = [&characters](std::string_view part) { return characters.find(part) != std::string_view::npos; };
    if (has("mm") && !has("HH") && !has("hh")) return " has mm (minutes) but no hour; the month is MM";
    if (has("YY")) return " has YY, which is text; the year is yyyy or yy";
    if (has("DD")) return " has DD, which is text; the day is dd";
    return nullptr;
}

std::optional<std::string> formatNow(std::string_view format, int64_t clockMs, int64_t instantMs,
                                     int64_t offsetSeconds, const Encoding& encoding) {
    int64_t shift = 0, shifted = 0;
    if (__builtin_mul_overflow(offsetSeconds, int64_t{1000}, &shift) ||
        __builtin_add_overflow(clockMs, shift, &shifted) || shifted < kFirstMs || shifted > kLastMs)
        return std::nullopt;
    int64_t unixSeconds = 0;
    if (__builtin_add_overflow(floorDiv(instantMs, 1000), offsetSeconds, &unixSeconds)) return std::nullopt;
    return formatDateTime(format, civilFromMilliseconds(shifted), unixSeconds, encoding);
}

}  // namespace batkit::text
