#pragma once
// An Application for tests: installed where a user's copy would be, but its app-data folder (and,
// where one is given, its data folder) are the test's own, so no test reads or writes the settings
// or log of the user running it.

#include "app/application.h"

#include <memory>
#include <optional>
#include <string>

// Options whose environment knows only CORVANTA_APPDATA and, when `data` is not empty, CORVANTA_DATA.
inline ApplicationOptions TestApplicationOptions(const std::string &appData, const std::string &data = {})
{
    ApplicationOptions options;
    options.ExecutablePath = u"/opt/corvanta/bin/corvanta";
    options.Env = [appData, data](const char *name) -> std::optional<std::string> {
        const std::string variable(name);
        if (variable == "CORVANTA_APPDATA")
            return appData;
        if (variable == "CORVANTA_DATA" && !data.empty())
            return data;
        return std::nullopt;
    };
    return options;
}

inline std::unique_ptr<Application> MakeTestApplication(const std::string &appData,
                                                        const std::string &data = {})
{
    return std::make_unique<Application>(TestApplicationOptions(appData, data));
}
