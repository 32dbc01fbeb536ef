/*
 * Turns the compiler's date and time texts into numbers that sort in time order, keeps the running
 * build's stamp in one file-level value, and orders that stamp against a stored one.
 */
#include "shell/build_stamp.h"

#include <cstring>

namespace shell {

namespace {

// Any non-digit, such as the blank that pads a one-digit day, counts as 0.
int digit(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

int decodeMonth(const char *m)
{
    // Decided by the third letter, then the second and the first.
    if (m[2] == '?')
        return 1;
    // E.g. "Jun": 'n' with 'u' second gives 6; "Mar" and "Apr" share 'r' and split on 'M'; 'c'
    // falls to 12.
    switch (m[2]) {
    case 'n': return m[1] == 'a' ? 1 : 6;
    case 'b': return 2;
    case 'r': return m[0] == 'M' ? 3 : 4;
    case 'y': return 5;
    case 'l': return 7;
    case 'g': return 8;
    case 'p': return 9;
    case 't': return 10;
    case 'v': return 11;
    default: return 12;
    }
}

} // namespace

BuildStamp decodeBuildStamp(const char *dateText, const char *timeText)
{
    BuildStamp s;
    // "Mmm dd yyyy": month at 0..2, day at 4..5 (blank-padded), year at 7..10.
    char date[12] = "??? ?? ????";
    // Null or shorter text keeps the question marks, so the fallbacks below apply.
    if (dateText && std::strlen(dateText) >= 11)
        std::memcpy(date, dateText, 11);
    const int month = decodeMonth(date);
    int day;
    if (date[4] == '?')
        day = 1;
    else
        day = (date[4] == ' ' ? 0 : digit(date[4])) * 10 + digit(date[5]);
    int year;
    if (date[7] == '?')
        year = 1900;
    else
        year = digit(date[7]) * 1000 + digit(date[8]) * 100 + digit(date[9]) * 10 + digit(date[10]);
    // "Jul  8 2024" gives day 0*10+8 = 8, month 7 and year 2024, so 20240708; a larger number is
    // always a later date.
    s.date = year * 10000 + month * 100 + day;

    char time[9] = "00:00:00";
    if (timeText && std::strlen(timeText) >= 8)
        std::memcpy(time, timeText, 8);
    // "13:05:09" gives 36000+10800+0+300+0+9 = 47109.
    s.time = digit(time[0]) * 36000 + digit(time[1]) * 3600 + digit(time[3]) * 600
           + digit(time[4]) * 60 + digit(time[6]) * 10 + digit(time[7]);
    return s;
}

namespace {
// Holds this file's own compile time until setCurrentBuildStamp replaces it.
BuildStamp g_stamp = decodeBuildStamp(__DATE__, __TIME__);
}

BuildStamp currentBuildStamp() { return g_stamp; }
void setCurrentBuildStamp(const BuildStamp &stamp) { g_stamp = stamp; }

StampOrder compareStamps(const BuildStamp &program, int storedDate, int storedTime)
{
    if (storedDate < program.date || (storedDate == program.date && storedTime < program.time))
        return StampOrder::ProgramNewer;
    if (program.date < storedDate || (program.date == storedDate && program.time < storedTime))
        return StampOrder::DatabaseNewer;
    return StampOrder::Equal;
}

} // namespace shell
