/*
 * Builds the ordered list of serial ports. SerialPortPaths splits the colon-separated extra paths
 * and appends the by-id links and the ttyUSB and ttyACM nodes, each folder listed by ListFolder in
 * NaturalLess order. It then drops later entries that resolve to a device already listed.
 * SerialPortPath rebuilds the list on each call and picks entry N.
 */
#include "platform/serial_ports.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Name order with digit runs compared by value.
bool NaturalLess(const std::string &a, const std::string &b)
{
    // Digit runs compare by value after leading zeros are stripped, first by length, then by text,
    // so "ttyUSB2" sorts before "ttyUSB10"; "01" and "1" count as equal and comparison goes on
    // after them.
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            std::size_t ei = i, ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei])))
                ++ei;
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej])))
                ++ej;
            std::string_view da(a.data() + i, ei - i), db(b.data() + j, ej - j);
            while (da.size() > 1 && da.front() == '0')
                da.remove_prefix(1);
            while (db.size() > 1 && db.front() == '0')
                db.remove_prefix(1);
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = ei;
            j = ej;
            continue;
        }
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // At the end the shorter remainder is less, so "tty" comes before "ttyS"; equal remainders
    // give false, as a strict order requires.
    return a.size() - i < b.size() - j;
}

// Entries of `folder` whose names start with `prefix` (any when empty), in natural name order.
std::vector<std::string> ListFolder(const fs::path &folder, std::string_view prefix)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that is missing or unreadable yields no entries; the error stays in `ec` instead of
    // being thrown.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The name must be longer than the prefix, so a bare "ttyUSB" is skipped; an empty prefix
        // lets every entry through.
        if (name.compare(0, prefix.size(), prefix) == 0 && name.size() > prefix.size())
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const auto &name : names)
        paths.push_back((folder / name).string());
    return paths;
}

} // namespace

std::vector<std::string> SerialPortPaths(std::string_view extraPaths, const std::string &deviceRoot)
{
    std::vector<std::string> candidates;
    // Empty items, as in "a::b" or a trailing colon, are skipped.
    while (!extraPaths.empty()) {
        const auto colon = extraPaths.find(':');
        const std::string_view item = extraPaths.substr(0, colon);
        if (!item.empty())
            candidates.emplace_back(item);
        if (colon == std::string_view::npos)
            break;
        extraPaths.remove_prefix(colon + 1);
    }
    const fs::path root(deviceRoot);
    struct Group {
        fs::path folder;
        std::string_view prefix;
    };
    const Group groups[] = {{root / "serial" / "by-id", ""}, {root, "ttyUSB"}, {root, "ttyACM"}};
    for (const Group &group : groups) {
        const auto found = ListFolder(group.folder, group.prefix);
        candidates.insert(candidates.end(), found.begin(), found.end());
    }

    std::vector<std::string> paths;
    std::set<std::string> seen;
    for (auto &path : candidates) {
        std::error_code ec;
        // canonical follows links, so a by-id link and its ttyUSB node share one key and only the
        // earlier candidate is kept; a path that cannot be resolved keys on itself.
        const fs::path real = fs::canonical(path, ec);
        if (seen.insert(ec ? path : real.string()).second)
            paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> SerialPortPaths()
{
    // An unset variable acts like an empty one.
    const char *extra = std::getenv(kSerialPortsVariable);
    return SerialPortPaths(extra ? extra : "", "/dev");
}

std::string SerialPortPath(int number)
{
    if (number < 1)
        return {};
    const auto paths = SerialPortPaths();
    // Numbers are 1-based, so 1 is paths[0].
    if (static_cast<std::size_t>(number) > paths.size())
        return {};
    return paths[static_cast<std::size_t>(number - 1)];
}
