/*
 * Turns the setting texts into saver options by parsing each one separately, in a fixed order, so
 * that a refused value costs only itself and the others still count.
 */
#include "kde/spirals_settings.h"

namespace {

// One value through the savers' own table of options, as `-name value` on their command line.
void ReadOne(const char* name, const std::string& value, CommonOptions& options,
             std::vector<std::string>& problems)
{
    if (value.empty())
        return;
    const std::string option = std::string("-") + name;
    const char* argv[] = {"tovan", option.c_str(), value.c_str()};
    // Parsed into a copy, so that a value refused partway cannot leave a changed field in the
    // options gathered so far.
    CommonOptions parsed = options;
    std::string error;
    if (ParseOptions(3, argv, CommonOptionTable(parsed), kSaverOptionRules, error))
        options = parsed;
    else
        problems.push_back(error);
}

}  // namespace

CommonOptions ReadSpiralsSettings(const SpiralsSettingValues& values,
                                  std::vector<std::string>& problems)
{
    CommonOptions options;
    ReadOne("delay", values.delay, options, problems);
    ReadOne("seed", values.seed, options, problems);
    ReadOne("frames", values.frames, options, problems);
    ReadOne("scale", values.scale, options, problems);
    return options;
}
