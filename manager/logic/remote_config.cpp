/*
 * Runs remote configuration for the tree selection kept in m_row, m_image and m_groupSelected.
 * ClickNode sets that selection; the read, write, off-line status and service commands then act on
 * the selected unit or on the occupied group rows. Each operation holds a BusyScope on the shared
 * ManagerState, builds a console command, runs it through ConsoleClient and reports the result as
 * a status line, a warning or a group row status. Writes must pass the repository authorization
 * before the console runs them. The windows follow changes to lists, the node image and group rows
 * through the emitted signals.
 */
#include "manager/logic/remote_config.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "manager/logic/config_document.h"
#include "manager/logic/remote_commands.h"

namespace {

const char* const kInterrupted = "The execution has been interrupted";
const char* const kWrongState = "Command impossible to do in the current state of the device";
const char* const kDoneText = "Operation done correctly";
constexpr int kDoneTicks = 50;  // five seconds

}  // namespace

// Only references are held, so every object passed in must outlive this controller.
RemoteConfig::RemoteConfig(ManagerState& state, ParamLists& lists, ConsoleClient& console,
                           RepoClient& repo, UserPrompt& prompt, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_lists(lists),
      m_console(console),
      m_repo(repo),
      m_prompt(prompt) {}

void RemoteConfig::SelectUnit(int row, int image) {
    m_row = row;
    m_image = image;
    m_groupSelected = false;
}

// Image 9 is kImageGroup. An m_row of -1 makes unitSelected false and makes SelectedFits refuse.
void RemoteConfig::SelectGroup() {
    m_row = -1;
    m_image = 9;
    m_groupSelected = true;
}

void RemoteConfig::ClickNode(const TreeNode& node, const ServerSettings& settings) {
    if (m_state.busy) {
        // Switching the selection under a running operation would let its
        // result land on another node; the click asks it to stop instead.
        m_state.terminateRequested = true;
        return;
    }
    // Unit nodes use images 3 to 6 (kImageUnit plus the state). Any other node except the group
    // only switches the remote controls off, and only while the remote view is shown.
    bool unit = node.image >= kImageUnit && node.image <= kImageUnit + 3;
    if (!unit && node.image != kImageGroup) {
        if (m_state.remoteView) m_state.remoteControlsOn = false;
        return;
    }
    m_state.remoteView = true;
    if (!m_state.consoleConnected) {
        BusyScope busy(m_state);
        m_state.consoleConnected =
            m_console.ConsoleConnect(settings.address, settings.user, settings.password);
    }
    // A failed login leaves consoleConnected false, which also keeps the remote controls off.
    m_state.remoteControlsOn = m_state.consoleConnected;
    if (unit) {
        SelectUnit(node.row, node.image);
        // value() yields an empty row for an out-of-range index, so a stale node shows empty
        // fields instead of failing.
        m_state.ShowStatus(UnitStatusText(m_state.deviceList.value(node.row)), 100);
    } else {
        SelectGroup();
        m_state.ShowStatus(QStringLiteral("The number of devices in the group: ") +
                               QString::number(Members().size()),
                           100);
    }
    emit statusChanged();
}

void RemoteConfig::SetDeviceType(int deviceType) {
    m_state.deviceType = deviceType;
    m_lists.Reset(deviceType);
    m_state.firmwareLoaded = false;
    emit deviceTypeChanged(deviceType);
}

DeviceListEntry RemoteConfig::Selected() const {
    return DeviceListEntry::FromRow(m_state.deviceList.value(m_row));
}

// Returns indices into group and scans at most kGroupRows rows. Rows with an empty IMEI are
// skipped, so member m of a group write is group[members[m]], not group[m].
QList<int> RemoteConfig::Members() const {
    QList<int> members;
    for (int i = 0; i < group.size() && i < kGroupRows; ++i) {
        if (!group[i].imei.isEmpty()) members.append(i);
    }
    return members;
}

void RemoteConfig::Done() {
    m_state.ShowStatus(QLatin1String(kDoneText), kDoneTicks);
    emit statusChanged();
}

// A selection outside deviceList returns false with no warning. A unit whose protocol belongs to a
// generation other than the chosen device type shows the given warning.
bool RemoteConfig::SelectedFits(const QString& mismatchWarning) {
    if (m_row < 0 || m_row >= m_state.deviceList.size()) return false;
    DeviceListEntry unit = Selected();
    if (GenerationOfProtocol(unit.protocol) != m_state.deviceType) {
        m_prompt.ShowWarning(mismatchWarning);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

void RemoteConfig::ReadButton() {
    if (m_groupSelected) {
        m_prompt.ShowWarning(
            QStringLiteral("Reading configuration for a group of devices is not available"));
        return;
    }
    if (m_state.offlineMode && m_state.remoteView) {
        ReadOfflineStatus();
        return;
    }
    // If the person declines the type change, the read still goes ahead, and SelectedFits then
    // refuses it with its mismatch warning.
    if (m_row < 0) return;
    int generation = GenerationOfProtocol(Selected().protocol);
    if (generation >= 0 && generation != m_state.deviceType &&
        m_prompt.AskYesNo(SelectTypeQuestion(generation))) {
        // SetDeviceType resets every tab to its defaults before the read.
        SetDeviceType(generation);
    }
    RemoteRead(activeTab);
}

void RemoteConfig::RemoteRead(int tab) {
    BusyScope busy(m_state);
    if (busy.refused()) return;
    if (!SelectedFits(
            QStringLiteral("The selected configuration does not match the selected device"))) {
        return;
    }
    DeviceListEntry unit = Selected();
    if (!unit.loggedIn()) {
        m_prompt.ShowWarning(QLatin1String(kWrongState));
        return;
    }
    // The IMEI the General tab came from is remembered so that RemoteWrite can ask before writing
    // it to another unit.
    if (tab == kTabGeneral) sourceImei = unit.imei;
    QString command = BuildReadCommand(tab, m_state.deviceType, unit.imei);
    if (command.isEmpty()) return;
    QStringList answers;
    ConsoleResult r = m_console.ConsoleExecute(command, answers, true);
    ParamList& list = m_lists.tabs[tab];
    // An answer with more fields than the tab has values changes nothing and is reported with
    // kResultError's code.
    if (r == kResultDone && !ApplyAnswer(list, tab, m_state.deviceType, answers.value(0))) {
        r = kResultError;  // a refused answer reads as the unit's error
    }
    if (r == kResultDone) {
        list.description =
            QStringLiteral("Imported from the device connected remote: ") + unit.description;
        emit listChanged(tab);
        Done();
    } else if (r == kResultTerminated) {
        m_prompt.ShowWarning(QLatin1String(kInterrupted));
    } else {
        m_prompt.ShowWarning(QStringLiteral("An error occurred while reading configuration: ") +
                             QString::number(r));
    }
}

// Asks the server for the selected unit's off-line configuration report and shows it as a warning;
// status 0 has its own fixed text.
void RemoteConfig::ReadOfflineStatus() {
    BusyScope busy(m_state);
    if (busy.refused() || m_row < 0) return;
    QStringList answers;
    ConsoleResult r =
        m_console.ConsoleExecute(QStringLiteral("readoffln ") + Selected().imei, answers, false);
    if (r == kResultTerminated) {
        m_prompt.ShowWarning(QLatin1String(kInterrupted));
        return;
    }
    if (r != kResultDone) {
        m_prompt.ShowWarning(QStringLiteral("An error occurred while reading status: ") +
                             QString::number(r));
        return;
    }
    int status = 0;
    QString message = OfflineStatusMessage(answers.value(0), status);
    m_prompt.ShowWarning(status == 0
                             ? QStringLiteral("Selected device configuration did not use OFF-LINE")
                             : message);
    // A final report removes the pending mark of the node.
    if ((status == 0 || status > 4) && (m_image == 5 || m_image == 6)) {
        // The pending images are 5 and 6 (states 2 and 3), and subtracting 2 gives the plain 3 or
        // 4.
        m_image -= 2;
        emit selectedImageChanged(m_image);
    }
    Done();
}

// ---------------------------------------------------------------------------
// Writing

void RemoteConfig::WriteButton() {
    if (m_repo.offlineAccess == RepoClient::kRefused) m_repo.offlineAccess = RepoClient::kNotAsked;
    if (!m_groupSelected) {
        RemoteWrite(activeTab, -1);
        return;
    }
    QList<int> members = Members();
    if (members.isEmpty()) {
        m_prompt.ShowWarning(QStringLiteral("Device group is empty"));
        return;
    }
    if (!m_prompt.AskYesNo(QStringLiteral("Do you want to configure the device group?"))) return;
    // Old member statuses are cleared before the busy check, so they are emptied even if the group
    // write is then refused.
    for (int i : members) group[i].status.clear();
    emit groupChanged();
    // One busy operation spans the whole group, so that "Terminate" stops
    // the loop after the member it was pressed in.
    BusyScope busy(m_state);
    if (busy.refused()) return;
    for (int m = 0; m < members.size(); ++m) {
        group[members[m]].status = QStringLiteral("Executing...");
        emit groupChanged();
        // m is the position among members, and WriteTarget maps it back to the group row.
        RemoteWrite(activeTab, m);
        if (m_state.terminateRequested) break;
    }
}

// Example: kResultDone gives "Correct", kResultTerminated gives "Aborted", and any other code n
// gives "Error #n".
QString GroupWriteStatus(ConsoleResult r) {
    if (r == kResultDone) return QStringLiteral("Correct");
    if (r == kResultTerminated) return QStringLiteral("Aborted");
    return QStringLiteral("Error #") + QString::number(r);
}

bool RemoteConfig::WriteTarget(int member, QString& imei, GroupRow*& row) {
    row = nullptr;
    if (member < 0) {
        if (!SelectedFits(
                QStringLiteral("The selected configuration does not match the selected device"))) {
            return false;
        }
        DeviceListEntry unit = Selected();
        // Off-line mode allows a write to a unit that is not logged in.
        if (!unit.loggedIn() && !m_state.offlineMode) {
            m_prompt.ShowWarning(QLatin1String(kWrongState));
            return false;
        }
        imei = unit.imei;
        return true;
    }
    QList<int> members = Members();
    if (member >= members.size()) return false;
    // row points into group, so group must not grow or shrink while the write runs. A member index
    // beyond the current members returns false and sets no status.
    row = &group[members[member]];
    if (!ModeNameFits(m_state.deviceType, row->mode)) {
        SetGroupStatus(row, QStringLiteral("Invalid device type"));
        return false;
    }
    imei = row->imei;
    return true;
}

void RemoteConfig::SetGroupStatus(GroupRow* row, const QString& status) {
    row->status = status;
    emit groupChanged();
}

void RemoteConfig::FinishWrite(ConsoleResult r, GroupRow* row) {
    // A group member's success shows the done status line as well as the row's "Correct".
    if (r == kResultDone) Done();
    if (row) {
        SetGroupStatus(row, GroupWriteStatus(r));
    } else if (r == kResultDone) {
        // In off-line mode a successful single-unit write marks the node pending: images 3 and 4
        // become 5 and 6.
        if (m_state.offlineMode && (m_image == 3 || m_image == 4)) {
            m_image += 2;
            emit selectedImageChanged(m_image);
        }
    } else if (r == kResultTerminated) {
        m_prompt.ShowWarning(QLatin1String(kInterrupted));
    } else {
        m_prompt.ShowWarning(QStringLiteral("An error occurred while saving the configuration: ") +
                             QString::number(r));
    }
}

void RemoteConfig::RemoteWrite(int tab, int member) {
    // Inside a group write the loop holds the busy state already.
    std::optional<BusyScope> busy;
    // A single write takes its own busy state, and a refused one returns before any check or
    // prompt.
    if (member < 0) {
        busy.emplace(m_state);
        if (busy->refused()) return;
    }
    const int type = m_state.deviceType;
    QString imei;
    GroupRow* row = nullptr;
    if (!WriteTarget(member, imei, row)) return;
    // The command is built from the list as it stands before authorization; an empty command ends
    // the write with no message.
    QString command = BuildWriteCommand(tab, type, imei, m_state.offlineMode,
                                        CommandValues(m_lists.tabs[tab], tab, type));
    if (command.isEmpty()) return;

    const int t = m_state.offlineMode ? 2 : 1;
    // The first argument is 2 in off-line mode and 1 otherwise, and the third is true for a
    // single-unit write. The tab's exported document goes with the request.
    if (!m_repo.RepositoryAuthorize(t, imei, row == nullptr,
                                    ExportConfig(tab, type, m_lists.tabs[tab]))) {
        if (row) SetGroupStatus(row, QStringLiteral("Unauthorized"));
        return;
    }
    if (tab == kTabGeneral) {
        // Writing General to a unit other than the one it came from needs a yes. sourceImei then
        // follows the written unit whatever the console answers, so the next write to that unit
        // does not ask.
        if (!sourceImei.isEmpty() && sourceImei != imei &&
            !m_prompt.AskYesNo(QStringLiteral("Are you sure?"))) {
            // The member was skipped by the person, not by the unit.
            if (row) SetGroupStatus(row, QStringLiteral("Aborted"));
            return;
        }
        sourceImei = imei;
    }

    QStringList answers;
    FinishWrite(m_console.ConsoleExecute(command, answers, true), row);
}

// ---------------------------------------------------------------------------
// Import and export

int RemoteConfig::ImportButton(const QString& path) {
    BusyScope busy(m_state);
    if (busy.refused()) return 0;
    const int tab = activeTab, type = m_state.deviceType;
    ParamList& list = m_lists.tabs[tab];
    int applied = 0;
    if (!m_repo.settings.offline) {
        // A negative result from the repository counts as nothing imported.
        applied = std::max(0, m_repo.ImportConfigFromRepository(tab, type, list));
    } else if (path.endsWith(QLatin1String(".cfg"), Qt::CaseInsensitive)) {
        applied = ImportCfgFile(tab, type, list, path);
        if (applied == 0) {
            m_prompt.ShowWarning(
                QStringLiteral("The file does not match the configuration displayed"));
        }
    } else if (path.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
        QFile file(path);
        // A file that cannot be opened passes an empty document on to ImportConfig.
        QByteArray document = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        applied = ImportConfig(tab, type, list, document);
        if (applied == 0) {
            m_prompt.ShowWarning(
                QStringLiteral("The file does not match the configuration displayed"));
        }
    } else {
        m_prompt.ShowWarning(QStringLiteral("You can not import a file in the format"));
    }
    // Imported General values no longer come from a unit, so a later write to any unit does not
    // ask for confirmation.
    if (applied > 0 && tab == kTabGeneral) ForgetSourceImei();
    // listChanged is emitted even when nothing was applied.
    emit listChanged(tab);
    return applied;
}

bool RemoteConfig::ExportButton(const QString& path) {
    BusyScope busy(m_state);
    if (busy.refused()) return false;
    const int tab = activeTab, type = m_state.deviceType;
    if (!m_repo.settings.offline) {
        return m_repo.ExportConfigToRepository(tab, type, m_lists.tabs[tab]);
    }
    QSaveFile file(path);
    QByteArray document = ExportConfig(tab, type, m_lists.tabs[tab]);
    // QSaveFile replaces path only on commit, so a failed open or a short write leaves any
    // existing file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(document) == document.size() &&
           file.commit();
}

// ---------------------------------------------------------------------------
// Service commands

// The two service commands differ only in their word, their texts and the
// value a field that is not a number stands for.
void RemoteConfig::RunServiceCommand(const QString& word, const QString& value,
                                     qlonglong notANumber, const QString& groupWarning,
                                     const QString& failure) {
    BusyScope busy(m_state);
    if (busy.refused()) return;
    // The group check comes after the busy check, so a refused busy state shows no warning.
    if (m_groupSelected) {
        m_prompt.ShowWarning(groupWarning);
        return;
    }
    if (!SelectedFits(QStringLiteral("The command does not match the selected device"))) return;
    DeviceListEntry unit = Selected();
    if (!unit.loggedIn()) {
        m_prompt.ShowWarning(QLatin1String(kWrongState));
        return;
    }
    bool ok = false;
    // Example: " 250 " sends "distance <imei>,250", while "abc" sends the fallback value: 0 for
    // distance and 1 for recovery.
    qlonglong number = value.trimmed().toLongLong(&ok);
    QStringList answers;
    ConsoleResult r = m_console.ConsoleExecute(
        word + ' ' + unit.imei + ',' + QString::number(ok ? number : notANumber), answers, true);
    if (r == kResultDone) {
        Done();
    } else if (r == kResultTerminated) {
        m_prompt.ShowWarning(QLatin1String(kInterrupted));
    } else {
        m_prompt.ShowWarning(failure + QString::number(r));
    }
}

void RemoteConfig::RemoteDistance(const QString& value) {
    RunServiceCommand(QStringLiteral("distance"), value, 0,
                      QStringLiteral("Set the distance for a group of devices is not available"),
                      QStringLiteral("An error occurred while saving the distance: "));
}

void RemoteConfig::RemoteRecovery(const QString& count) {
    RunServiceCommand(QStringLiteral("recovery"), count, 1,
                      QStringLiteral("Re-discharge data for a group of devices is not available"),
                      QStringLiteral("An error occurred while executing the command: "));
}
