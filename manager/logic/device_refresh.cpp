/*
 * Rebuilds the remote device list as one busy operation. It drops any open console session and its
 * list, logs in again, runs "list", removes malformed rows and sorts the rest, then returns the
 * tree children for the list that remains.
 */
#include "manager/logic/device_refresh.h"

QList<TreeNode> RefreshDeviceList(ManagerState& state, ConsoleClient& console, UserPrompt& prompt,
                                  const ServerSettings& settings) {
    BusyScope busy(state);
    if (busy.refused()) return {};
    if (state.consoleConnected) {
        console.ConsoleDisconnect();
        state.consoleConnected = false;
        state.deviceList.clear();
    }
    state.remoteControlsOn = false;
    if (console.ConsoleConnect(settings.address, settings.user, settings.password)) {
        state.consoleConnected = true;
        ConsoleResult r = console.ConsoleExecute(QStringLiteral("list"), state.deviceList, false);
        bool refused = DropMalformedDeviceRows(state.deviceList) > 0;
        // A failed command and refused rows share one warning; the rows that survive are still
        // sorted and shown.
        if (r != kResultDone || refused) {
            prompt.ShowWarning(
                QStringLiteral("An error occurred while reading the list of devices"));
        }
        SortDeviceList(state.deviceList, settings.grouping);
    }
    return RemoteTreeChildren(state.deviceList, settings.onlyLogged);
}
