/*
 * Parses the comma-separated rows of the console's "list" answer and turns them into what the
 * manager shows. FieldOf is the one field reader: FromRow builds an entry with it, and the sort,
 * tree and status-line functions read rows through FromRow or FieldOf. DropMalformedDeviceRows has
 * to run first, so that each field number lands on its own column. Tree nodes carry the index of
 * their row, so the list must keep its order between building the tree and reading a node's row.
 */
#include "manager/logic/device_list.h"

#include <algorithm>

// Skips n-1 commas from the start, then takes the text up to the next comma or the end. For
// "a,b,c": n 2 gives "b", n 3 gives "c" (no comma follows it), and n 4 runs out of commas and
// gives an empty string, as does n 0.
QString FieldOf(const QString& row, int n) {
    if (n < 1) return QString();
    qsizetype start = 0;
    for (int i = 1; i < n; ++i) {
        qsizetype comma = row.indexOf(QLatin1Char(','), start);
        if (comma < 0) return QString();
        start = comma + 1;
    }
    qsizetype end = row.indexOf(QLatin1Char(','), start);
    return end < 0 ? row.mid(start) : row.mid(start, end - start);
}

// A good row has nine commas, so "a,b" with one comma is removed. Counting commas is enough, since
// nine commas always split a row into exactly ten fields.
qsizetype DropMalformedDeviceRows(QStringList& rows) {
    return rows.removeIf(
        [](const QString& row) { return row.count(QLatin1Char(',')) != kDeviceListFields - 1; });
}

// Surrounding blanks are ignored: " 3 " gives 3, while "", "x" or "3a" give 0.
int NumberOr0(const QString& text) {
    bool ok = false;
    int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

DeviceListEntry DeviceListEntry::FromRow(const QString& row) {
    DeviceListEntry e;
    e.description = FieldOf(row, 1);
    e.imei = FieldOf(row, 2);
    e.state = NumberOr0(FieldOf(row, 3));
    e.protocol = NumberOr0(FieldOf(row, 4));
    e.ip = FieldOf(row, 5);
    e.port = FieldOf(row, 6);
    e.loginTime = FieldOf(row, 7);
    e.loginDate = FieldOf(row, 8);
    e.received = FieldOf(row, 9);
    e.sent = FieldOf(row, 10);
    return e;
}

// Only single bits match; a combination such as 3 falls through to "Unknown".
QString ProtocolName(int bit) {
    switch (bit) {
        case 1:
            return QStringLiteral("Vimko-1 TCP");
        case 2:
            return QStringLiteral("Vimko-1 UDP");
        case 4:
            return QStringLiteral("Vimko-2 TCP");
        case 8:
            return QStringLiteral("Vimko-2 UDP");
        case 16:
            return QStringLiteral("PicoVimko TCP");
        case 32:
            return QStringLiteral("PicoVimko UDP");
        case 64:
            return QStringLiteral("Orvan TCP");
        case 128:
            return QStringLiteral("Pelu TCP");
        case 256:
            return QStringLiteral("Vimko-3 TCP");
        case 512:
            return QStringLiteral("Vimko-3 UDP");
        default:
            return QStringLiteral("Unknown");
    }
}

namespace {

// Example: "Truck 12 North" sorts under "12Truck" with grouping, and a single-word "Truck" sorts
// under "@Truck"; words are split on spaces with empty parts skipped.
QString SortKey(const QString& row, bool grouping) {
    QString description = FieldOf(row, 1);
    if (!grouping) return description;
    QStringList words = description.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString first = words.value(0);
    QString second = words.size() > 1 ? words[1] : QStringLiteral("@");
    return second + first;
}

}  // namespace

void SortDeviceList(QStringList& rows, bool grouping) {
    // stable_sort keeps rows whose key and IMEI are both equal in their received order; both keys
    // are computed again on every comparison.
    std::stable_sort(rows.begin(), rows.end(), [grouping](const QString& a, const QString& b) {
        int c = QString::compare(SortKey(a, grouping), SortKey(b, grouping), Qt::CaseInsensitive);
        if (c != 0) return c < 0;
        return QString::compare(FieldOf(a, 2), FieldOf(b, 2), Qt::CaseInsensitive) < 0;
    });
}

QList<TreeNode> RemoteTreeChildren(const QStringList& rows, bool onlyLogged) {
    QList<TreeNode> nodes;
    // The group node comes first whenever there are rows, even when onlyLogged hides every unit,
    // and then "No remote devices" follows it; with no rows at all only that placeholder is
    // returned.
    if (!rows.isEmpty()) nodes.append({QStringLiteral("Group of devices"), kImageGroup, -1});
    bool unitAdded = false;
    for (int i = 0; i < rows.size(); ++i) {
        DeviceListEntry e = DeviceListEntry::FromRow(rows[i]);
        if (onlyLogged && !e.loggedIn()) continue;
        // i is the position in rows, not among shown nodes, so hidden rows leave gaps. The state
        // is clamped, so a value outside 0..3 still maps to an image from 3 to 6; 7 gives 6.
        nodes.append({e.description + QStringLiteral(" (") + e.imei + QStringLiteral(")"),
                      kImageUnit + std::clamp(e.state, 0, 3), i});
        unitAdded = true;
    }
    if (!unitAdded) nodes.append({QStringLiteral("No remote devices"), kImageEmpty, -1});
    return nodes;
}

// A protocol value that is not one known bit shows as "Unknown", and missing fields show as empty
// text.
QString UnitStatusText(const QString& row) {
    DeviceListEntry e = DeviceListEntry::FromRow(row);
    return QStringLiteral("Desc: ") + e.description + QStringLiteral(", Imei: ") + e.imei +
           QStringLiteral(", Mode: ") + ProtocolName(e.protocol) + QStringLiteral(", IP: ") + e.ip +
           QStringLiteral(", Port: ") + e.port + QStringLiteral(", Login: ") + e.loginTime +
           QStringLiteral(" ") + e.loginDate + QStringLiteral(", R: ") + e.received +
           QStringLiteral(", S: ") + e.sent;
}
