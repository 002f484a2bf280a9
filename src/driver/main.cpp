/*
 * Runs the linked edition on the arguments and quits with its status.
 */
#include <string_view>
#include <vector>

#include "console/output.h"
#include "driver/driver.h"
#include "lang/catalog.h"

int main(int argc, char** argv)
{
    // With argc 0 both ends are argv, so the list is empty.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    out::quit(driver::run(lang::edition(), args));
}
