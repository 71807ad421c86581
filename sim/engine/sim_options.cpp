/*
 * Parses vitrel-sim's command line into SimOptions. Each valued option has a Setter that validates
 * its text and writes one field of the options; the main loop matches the name, takes the value
 * from "--name=value" or from the next argument, and stops at the first error. The number parsers
 * reject empty text, trailing characters, range errors and out-of-bounds values. Compound values
 * (fault, ectopy, mains) are split on colons and commas first. A repeated option overwrites the
 * earlier value, except that each "--fault stall:S:D" adds another stall.
 */
#include "sim/engine/sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <type_traits>

namespace vitrelsim {
namespace {

// Accepts only text that strtod consumes entirely, finite and within [low, high]; on failure value
// keeps what it had.
bool parseNumber(const std::string &text, double low, double high, double &value)
{
    if (text.empty())
        return false;
    // strtod sets errno only on a range error, so it is cleared first to tell that apart from a
    // stale value.
    errno = 0;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // isfinite refuses "inf" and "nan", which strtod would otherwise accept.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v < low || v > high)
        return false;
    value = v;
    return true;
}

bool parseInteger(const std::string &text, long long low, long long high, long long &value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || v < low || v > high)
        return false;
    value = v;
    return true;
}

// A sign is refused up front because strtoull would quietly turn "-1" into 2^64-1.
bool parseUnsigned64(const std::string &text, uint64_t &value)
{
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    errno = 0;
    char *end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size())
        return false;
    value = v;
    return true;
}

// Always returns at least one part: "" gives one empty part and "a::b" gives "a", "", "b".
std::vector<std::string> splitColons(const std::string &text)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        const size_t colon = text.find(':', from);
        parts.push_back(text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos)
            return parts;
        from = colon + 1;
    }
}

// Each kind needs an exact part count, so "drop" alone or "drop:0.1:2" fails; a stall whose second
// number fails is never added, though its first parsed.
bool parseFault(const std::string &text, FaultPlan &plan)
{
    const std::vector<std::string> p = splitColons(text);
    if (p.size() == 2 && p[0] == "drop")
        return parseNumber(p[1], 0.0, 1.0, plan.dropProbability);
    if (p.size() == 2 && p[0] == "corrupt")
        return parseNumber(p[1], 0.0, 1.0, plan.corruptProbability);
    if (p.size() == 2 && p[0] == "silence-after")
        return parseNumber(p[1], 0.0, 1e7, plan.silenceAfter);
    if (p.size() == 2 && p[0] == "close-after")
        return parseNumber(p[1], 0.0, 1e7, plan.closeAfter);
    if (p.size() == 3 && p[0] == "stall") {
        StallFault stall;
        if (!parseNumber(p[1], 0.0, 1e7, stall.at) || !parseNumber(p[2], 0.0, 1e7, stall.duration))
            return false;
        plan.stalls.push_back(stall);
        return true;
    }
    return false;
}

// "V:P,A:P", either part alone; the two chances may not add up to more than 1.
bool parseEctopy(const std::string &text, EcgOptions &ecg)
{
    double ventricular = 0.0, atrial = 0.0;
    bool seenV = false, seenA = false;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::vector<std::string> p =
            splitColons(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (p.size() != 2)
            return false;
        // A second V or A falls through to the final else and fails the whole value.
        if (p[0] == "V" && !seenV)
            seenV = parseNumber(p[1], 0.0, 1.0, ventricular);
        else if (p[0] == "A" && !seenA)
            seenA = parseNumber(p[1], 0.0, 1.0, atrial);
        else
            return false;
        // A part whose number failed leaves its seen flag false and is refused here.
        if (!(p[0] == "V" ? seenV : seenA))
            return false;
        // A trailing comma yields an empty segment, which splitColons returns as one part, so
        // "V:0.1," fails.
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    // For example "V:0.6,A:0.5" sums to 1.1 and is refused; ecg is written only after every check,
    // and an omitted part is stored as 0.
    if (ventricular + atrial > 1.0)
        return false;
    ecg.ventricularEctopy = ventricular;
    ecg.atrialEctopy = atrial;
    return true;
}

} // namespace

const char *variantName(WireVariant variant)
{
    switch (variant) {
    case WireVariant::Command:
        return "command";
    case WireVariant::Stream:
        return "stream";
    case WireVariant::Legacy:
        return "legacy";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

const char *simUsage()
{
    return "Usage: vitrel-sim [options]\n"
           "Simulated Vitrel attachment on a pseudo-terminal; prints the terminal's path first.\n"
           "  --variant command|stream|legacy   wire variant (command)\n"
           "  --firmware N      firmware version it reports (10; legacy 6)\n"
           "  --hardware N      hardware variant: 3/5 chest electrode, 2 analog inputs (3)\n"
           "  --rate HZ         samples per second per channel, 50..20000 (3000)\n"
           "  --link PATH       also make PATH a symbolic link to the terminal\n"
           "  --hr BPM          mean heart rate, 10..600 (60)\n"
           "  --hrv SECONDS     standard deviation of the R-R intervals (0.03)\n"
           "  --lfhf RATIO      LF/HF power ratio of the R-R intervals (0.5)\n"
           "  --axis DEGREES    frontal electrical axis (60)\n"
           "  --noise MV        white noise per lead (0.01)\n"
           "  --mains HZ:MV     mains hum\n"
           "  --wander MV       baseline wander\n"
           "  --ectopy V:P,A:P  premature ventricular (V) and atrial (A) beats, each beat with\n"
           "                    chance P (0..1); either may be left out\n"
           "  --electrodes-off  leads saturated as with the electrodes off\n"
           "  --seed N          seed of everything random (1)\n"
           "  --beats-out FILE  true R-peak times, seconds from the first sample sent; with\n"
           "                    --ectopy each followed by its kind, N, V or A\n"
           "  --speed X         seconds of signal per second of wall time (1)\n"
           "  --counter-start N sample counter of the first sample (0)\n"
           "  --fault drop:P | corrupt:P | silence-after:S | close-after:S | stall:S:D\n"
           "                    (repeatable; S in seconds from the first sample sent)\n"
           "  --source FILE     play leads II, III and V of a .cardio or EDF recording (EDF signals\n"
           "                    \"II\", \"III\", \"V\") instead of the model, from its start again\n"
           "                    at its end (no beats are listed)\n";
}

ParseResult parseSimArguments(const std::vector<std::string> &args, SimOptions &o, std::string &error)
{
    using Setter = std::function<bool(const std::string &)>;
    // Each helper returns a Setter bound by reference to a field of o, so the table is only valid
    // while o lives.
    auto number = [](double low, double high, double &target) {
        return Setter([low, high, &target](const std::string &v) { return parseNumber(v, low, high, target); });
    };
    auto integer = [](long long low, long long high, auto &target) {
        return Setter([low, high, &target](const std::string &v) {
            long long value = 0;
            if (!parseInteger(v, low, high, value))
                return false;
            // Parsed as long long and cast to the field's own type; the bounds given in the table
            // keep the value representable, e.g. counterStart at 0..65535 fits its uint16_t.
            target = static_cast<std::remove_reference_t<decltype(target)>>(value);
            return true;
        });
    };
    auto text = [](std::string &target) {
        return Setter([&target](const std::string &v) {
            target = v;
            // An empty value is stored but reported as failure, so "--link=" ends in Error.
            return !v.empty();
        });
    };
    const struct {
        const char *name;
        Setter set;
    } valued[] = {
        {"--variant",
         [&o](const std::string &v) {
             if (v == "command")
                 o.variant = WireVariant::Command;
             else if (v == "stream")
                 o.variant = WireVariant::Stream;
             else if (v == "legacy")
                 o.variant = WireVariant::Legacy;
             else
                 return false;
             return true;
         }},
        {"--firmware", integer(0, 65535, o.firmware)},
        {"--hardware", integer(0, 65535, o.hardware)},
        {"--rate", integer(50, 20000, o.rate)},
        {"--counter-start", integer(0, 65535, o.counterStart)},
        {"--hr", number(10.0, 600.0, o.ecg.heartRate)},
        {"--hrv", number(0.0, 1.0, o.ecg.hrvSd)},
        {"--lfhf", number(0.0, 100.0, o.ecg.lfHfRatio)},
        {"--axis", number(-360.0, 360.0, o.ecg.axisDegrees)},
        {"--noise", number(0.0, 10.0, o.ecg.noiseMv)},
        {"--wander", number(0.0, 10.0, o.ecg.wanderMv)},
        {"--speed", number(0.01, 1000.0, o.speed)},
        {"--mains",
         [&o](const std::string &v) {
             const std::vector<std::string> p = splitColons(v);
             // mainsHz may already be set when the millivolt part fails; the parse still returns
             // Error.
             return p.size() == 2 && parseNumber(p[0], 1.0, 1000.0, o.ecg.mainsHz) &&
                    parseNumber(p[1], 0.0, 10.0, o.ecg.mainsMv);
         }},
        {"--seed", [&o](const std::string &v) { return parseUnsigned64(v, o.ecg.seed); }},
        {"--ectopy", [&o](const std::string &v) { return parseEctopy(v, o.ecg); }},
        {"--fault", [&o](const std::string &v) { return parseFault(v, o.faults); }},
        {"--link", text(o.linkPath)},
        {"--beats-out", text(o.beatsOutPath)},
        {"--source", text(o.sourcePath)},
    };

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Help is returned as soon as it is reached, so arguments after it are never checked,
        // while an error before it still wins.
        if (arg == "--help" || arg == "-h")
            return ParseResult::Help;
        // Takes no value: "--electrodes-off=1" has its name split off, matches no table entry and
        // is reported unknown.
        if (arg == "--electrodes-off") {
            o.ecg.electrodesOff = true;
            continue;
        }
        std::string name = arg, value;
        bool haveValue = false;
        // Only arguments starting with "--" are split at '='; "--hr=" gives an empty value, which
        // the setter then rejects.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            haveValue = true;
        }
        bool known = false;
        for (const auto &option : valued) {
            if (name != option.name)
                continue;
            known = true;
            if (!haveValue) {
                // A valued option as the last argument has nothing left to consume.
                if (i + 1 >= args.size()) {
                    error = name + " needs a value";
                    return ParseResult::Error;
                }
                // The next argument is taken even if it looks like an option, so "--link --hr"
                // makes the link path "--hr".
                value = args[++i];
            }
            if (!option.set(value)) {
                error = "bad value for " + name + ": '" + value + "'";
                return ParseResult::Error;
            }
        }
        if (!known) {
            // The message quotes the whole argument, including any "=value" part.
            error = "unknown option '" + arg + "'";
            return ParseResult::Error;
        }
    }
    return ParseResult::Ok;
}

} // namespace vitrelsim
