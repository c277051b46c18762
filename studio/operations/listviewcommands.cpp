// SPDX-License-Identifier: GPL-3.0-or-later
#include "studio/operations/listviewcommands.h"

#include <iterator>

namespace hb::studio {

namespace {
// The styles and keys in the order of their numbers (1..4).
constexpr Command kStyles[] = {Command::LargeIcons, Command::SmallIcons, Command::ListStyle,
                               Command::Report};
// A key's number is its position plus one, so ByType is 2, and the styles follow the same rule.
constexpr Command kKeys[] = {Command::ByName, Command::ByType, Command::BySize, Command::ByRatio};

// Returns the 1-based position of command in the table, or 0 when it is absent; 0 reads as false
// in the caller's chain.
int numberOf(const Command (&commands)[4], Command command)
{
    for (int i = 0; i < 4; ++i)
        if (commands[i] == command)
            return i + 1;
    return 0;
}
} // namespace

std::vector<Command> ListViewCommands::commands() const
{
    // The styles come first, then the keys, then the two stepping buttons.
    std::vector<Command> all(std::begin(kStyles), std::end(kStyles));
    all.insert(all.end(), std::begin(kKeys), std::end(kKeys));
    all.push_back(Command::ChooseViewStyle);
    all.push_back(Command::ChooseViewType);
    return all;
}

void ListViewCommands::start(Command command, StudioContext &context)
{
    // The stepping buttons are checked first; every other command falls through the style table,
    // then the key table, and a command that is in neither does nothing.
    if (command == Command::ChooseViewStyle)
        context.stepViewStyle();
    else if (command == Command::ChooseViewType)
        context.stepSortKey();
    else if (const int style = numberOf(kStyles, command))
        context.setViewStyle(style);
    else if (const int key = numberOf(kKeys, command))
        context.setSortKey(key);
}

} // namespace hb::studio
