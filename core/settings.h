#pragma once

#include "base/programsettings.h"
#include "core/autostartentry.h"

#include <QString>

namespace vantrel {

class SettingsStore;

// Load: defaults for missing or unusable values; never fails.
Settings LoadSettings(const SettingsStore& store, const AutostartEntry& autostart);
// Save: ServerPort, NickName, AutoUpdateCheck in that order, then the autostart entry.
void SaveSettings(SettingsStore& store, const Settings& settings, const AutostartEntry& autostart);

} // namespace vantrel
