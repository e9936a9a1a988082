// The dashboard's statistics: the records the dashboard workflow hands over, and the card the
// page shows for each.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

struct DashStatInfo {
    std::string icon;  // image URL
    uint64_t value = 0;
    std::string firstLabel;
    std::string secondLabel;
};

// One point of the backup chart: the start of a day and the items backed up on it.
struct DashChartPoint {
    int64_t time = 0;  // seconds since 1970
    int64_t count = 0;
};

class DashBackupInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString icon READ GetIcon CONSTANT)
    Q_PROPERTY(QStringList lines READ GetLines CONSTANT)
public:
    // The lines: the value in decimal digits, then the two labels.
    DashBackupInfo(QObject* parent, const DashStatInfo& info);

    QString GetIcon() const { return icon_; }
    QStringList GetLines() const { return lines_; }

private:
    QString icon_;
    QStringList lines_;
};
