// The main window's command registry: each command is bound once and runs
// with the key's arguments, and the window binds every command, each one
// reachable from the menus, the command palette or a key of the navigator.
#include "brisel/navigation/command_palette.hpp"
#include "brisel/navigation/key_dispatcher.hpp"
#include "brisel/navigation/menu_table.hpp"
#include "brisel/ui/command_registry.hpp"
#include "support/ui/main_frame_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <wx/event.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {
namespace {

using ::testing::ElementsAre;

TEST(CommandRegistry, RunsTheBoundHandlerWithTheKeysArgumentsAndRefusesASecondBinding) {
    CommandRegistry registry;
    std::vector<std::string> ran;
    registry.bind(Command::find, [&](wxEvent& event) { ran.push_back("find " + std::to_string(event.GetId())); });
    registry.bind(Command::move_measure,
                  [&](const KeyAction& key) { ran.push_back("move " + std::to_string(key.direction)); });
    registry.bind(Command::exit, [&] { ran.push_back("exit"); });
    registry.bind(Command::play_measure, [&](wxEvent&, const KeyAction& key) {
        ran.push_back("play staff " + std::to_string(key.staff_number.value_or(0)));
    });

    wxCommandEvent event(wxEVT_MENU, 42);
    registry.run(Command::find, event);
    registry.run(KeyAction{.command = Command::move_measure, .direction = -1}, event);
    registry.run(Command::move_measure, event);  // a menu or palette choice: no key arguments
    registry.run(Command::exit, event);
    registry.run(KeyAction{.command = Command::play_measure, .staff_number = 2}, event);
    EXPECT_THAT(ran, ElementsAre("find 42", "move -1", "move 0", "exit", "play staff 2"));

    EXPECT_TRUE(registry.bound(Command::find));
    EXPECT_FALSE(registry.bound(Command::find_next));
    EXPECT_THROW(registry.bind(Command::find, [] {}), std::logic_error);
    EXPECT_THROW(registry.run(Command::find_next, event), std::logic_error);
    registry.run(Command::find, event);
    EXPECT_EQ(ran.back(), "find 42") << "the first binding stays";
}

// Every command that some key of the navigator runs: every key code up to
// the toolkit's special keys, typing nothing, itself or its small letter,
// with every combination of modifiers.
std::set<Command> commands_of_keys() {
    std::set<Command> found;
    for (int code = 0; code < 512; ++code) {
        std::set<char32_t> typed = {0};
        if (code < 128) typed.insert(static_cast<char32_t>(code));
        if (code >= 'A' && code <= 'Z') typed.insert(static_cast<char32_t>(code - 'A' + 'a'));
        for (char32_t unicode : typed)
            for (int modifiers = 0; modifiers < 8; ++modifiers) {
                const KeyPress key{.key_code = code,
                                   .unicode = unicode,
                                   .control = (modifiers & 1) != 0,
                                   .shift = (modifiers & 2) != 0,
                                   .alt = (modifiers & 4) != 0};
                if (const std::optional<KeyAction> action = dispatch_key(key)) found.insert(action->command);
            }
    }
    return found;
}

class MainFrameCommandsTest : public test_support::MainFrameTest {};

TEST_F(MainFrameCommandsTest, EveryCommandIsBoundOnceAndReachableFromTheMenusThePaletteOrAKey) {
    // A command bound twice stops the window's building.
    ASSERT_NO_THROW(make_frame());
    std::set<Command> reachable = commands_of_keys();
    for (const MenuDefinition& menu : main_menu_bar())
        for (const MenuEntry& entry : menu.entries)
            if (entry.command) reachable.insert(*entry.command);
    for (const PaletteEntry& entry : COMMAND_PALETTE_ENTRIES) reachable.insert(entry.command);

    for (std::size_t position = 0; position < COMMAND_COUNT; ++position) {
        const auto command = static_cast<Command>(position);
        EXPECT_TRUE(frame->command_registry().bound(command)) << "command " << position << " is not bound";
        EXPECT_TRUE(reachable.contains(command)) << "command " << position << " cannot be reached";
    }
}

}  // namespace
}  // namespace brisel
