/*
 * Keeps each tab's key=value rows and moves values between them and the parameter schema.
 * ParamEntriesFor gives each parameter's key, value count and first position. DefaultList,
 * CommandValues and ApplyAnswer treat these as places in one flat sequence of values. Lookups are
 * linear and return the first row with a key.
 */
#include "manager/logic/param_list.h"

#include "manager/logic/manager_state.h"
#include "manager/logic/param_labels.h"
#include "manager/logic/param_schema.h"

QString TabCaption(int tab) {
    static const char* const kCaptions[kTabCount] = {"General", "Calibration", "FMS i J1708",
                                                     "CAN",     "Statuses",    "Events",
                                                     "Dallas",  "Network",     "CAN2"};
    // An index outside 0..kTabCount-1 gives an empty caption.
    return tab >= 0 && tab < kTabCount ? QLatin1String(kCaptions[tab]) : QString();
}

int ParamList::IndexOf(const QString& key) const {
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].key == key) return i;
    }
    return -1;
}

QString ParamList::Value(const QString& key) const {
    int i = IndexOf(key);
    return i < 0 ? QString() : rows[i].value;
}

void ParamList::SetValue(const QString& key, const QString& value) {
    int i = IndexOf(key);
    if (i < 0) {
        rows.append({key, value});
    } else {
        rows[i].value = value;
    }
}

QStringList ParamList::Lines() const {
    QStringList lines;
    for (const ListRow& r : rows) lines.append(r.key + QLatin1Char('=') + r.value);
    return lines;
}

ParamList DefaultList(int tab, int deviceType) {
    const QList<ParamRow>& schema = ParamSchemaFor(tab, deviceType);
    ParamList list;
    for (const ParamEntry& e : ParamEntriesFor(tab, deviceType)) {
        QStringList values;
        // firstRow numbers schema rows, so a parameter with three values takes three consecutive
        // defaults, joined as "a,b,c".
        for (int i = 0; i < e.valueCount; ++i) values.append(schema[e.firstRow + i].defaultValue);
        list.rows.append({e.key, values.join(QLatin1Char(','))});
    }
    list.description = QStringLiteral("Default configuration");
    return list;
}

QStringList CommandValues(const ParamList& list, int tab, int deviceType) {
    QStringList values;
    for (const ParamEntry& e : ParamEntriesFor(tab, deviceType)) {
        int at = list.IndexOf(e.key);
        // A missing row still adds valueCount empty strings, so the parameters after it keep their
        // positions in the command.
        if (at < 0) {
            for (int i = 0; i < e.valueCount; ++i) values.append(QString());
        } else if (e.valueCount == 1) {
            values.append(list.rows[at].value);
        } else {
            // A multi-value row adds as many values as its text has comma-separated parts.
            values.append(list.rows[at].value.split(QLatin1Char(',')));
        }
    }
    return values;
}

bool ApplyAnswer(ParamList& list, int tab, int deviceType, const QString& answer) {
    QStringList fields = answer.split(QLatin1Char(','));
    // Example: a tab with five values accepts "1,2,3" and stores empty text for the fourth and
    // fifth values, since QStringList::value returns an empty string past the end. Six fields
    // return false before any row changes.
    if (fields.size() > ValueCountFor(tab, deviceType)) return false;
    for (const ParamEntry& e : ParamEntriesFor(tab, deviceType)) {
        QStringList values;
        for (int i = 0; i < e.valueCount; ++i) values.append(fields.value(e.firstRow + i));
        list.SetValue(e.key, values.join(QLatin1Char(',')));
    }
    return true;
}

QString DisplayKey(int tab, int deviceType, const QString& key) {
    auto lookup = [&key](int t, int d) -> QString {
        for (const ParamEntry& e : ParamEntriesFor(t, d)) {
            if (e.key == key) return LabelText(e.labelId) + QStringLiteral(" (") + key + ')';
        }
        return QString();
    };
    QString shown = lookup(tab, deviceType);
    // Only Dallas retries with the other schema: kVimko3 looks in kVimko1's schema, and any other
    // type looks in kVimko3's.
    if (shown.isEmpty() && tab == kTabDallas) {
        shown = lookup(tab, deviceType == kVimko3 ? kVimko1 : kVimko3);
    }
    return shown.isEmpty() ? key : shown;
}

void ParamLists::Reset(int deviceType) {
    // Replaces whole lists, so imported extra keys and descriptions are lost.
    for (int t = 0; t < kTabCount; ++t) tabs[t] = DefaultList(t, deviceType);
}
