// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of the search and the settings: "Find..." (also "Find in Zip" and the button with
// the hint "Find") shows the search window, made on first use; "Settings..." and "Neighborhood
// Settings..." show the settings window, the latter on its favourite folder page and only from
// the favourites root's pop-up.
#pragma once

#include "studio/operations/operation.h"

#include <memory>

namespace hb::studio {

class TfSearch;
class TfSettings;

class SearchCommands : public Operation
{
public:
    SearchCommands();
    ~SearchCommands() override;
    std::vector<Command> commands() const override { return {Command::Find}; }
    void start(Command command, StudioContext &context) override;
    TfSearch *window() const { return m_window.get(); }

private:
    std::unique_ptr<TfSearch> m_window;
};

class SettingsCommands : public Operation
{
public:
    explicit SettingsCommands(TfSettings &settings) : m_settings(settings) {}
    std::vector<Command> commands() const override
    {
        return {Command::Settings, Command::TreeNeighborhoodSettings};
    }
    bool enabled(Command command, const StudioState &state) const override;
    void start(Command command, StudioContext &context) override;

private:
    TfSettings &m_settings;
};

} // namespace hb::studio
