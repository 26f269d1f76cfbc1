/*
 * Builds the option entries that the savers share, each storing its value straight into the
 * caller's CommonOptions. The entries refer to that struct, so it has to outlive the returned
 * table.
 */
#include "saver/common_options.h"

#include <string>

std::vector<Option> CommonOptionTable(CommonOptions& options)
{
    return {
        NumberOption("delay", options.delayUsecs, 0, 10000000,
                     "-delay needs microseconds from 0 to 10000000, not '{}'"),
        NumberOption("seed", options.seed, 0, 0xFFFFFFFFu, "-seed needs a number from 0 to 4294967295, not '{}'",
                     &options.haveSeed),
        NumberOption("frames", options.frames, 0, 2147483647, "-frames needs a number from 0 to 2147483647, not '{}'"),
        ValueOption("scale", "-scale needs a whole number from 1 to 8 or auto, not '{}'",
                    [&options](const std::string& value) {
                        std::uint64_t number = 0;
                        // The word auto is stored as 0. A typed 0 is refused by the test for at
                        // least 1, so 3 gives 3, while 0 brings up the error message.
                        if (value == "auto")
                            options.scale = 0;
                        else if (ParseDecimal(value.c_str(), 8, number) && number >= 1)
                            options.scale = static_cast<int>(number);
                        else
                            return false;
                        return true;
                    }),
        LastOption("help", 'h', options.help),
        LastOption("version", 0, options.version),
    };
}
