// The recovery-key page: the private key text to read and save, and the save handler that the
// security set-up installs.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <string>

#include "ui/framework/DVBaseQMLModel.h"

class KeyExportViewModel : public DVBaseQMLModel {
    Q_OBJECT
    Q_PROPERTY(QString privKey MEMBER privKey_ CONSTANT)
public:
    // The chosen file as a host path.
    using SaveHandler = std::function<void(const std::u16string&)>;

    explicit KeyExportViewModel(const std::string& privateKeyPEM);
    void SetSaveHandler(SaveHandler handler) { saveHandler_ = std::move(handler); }

public Q_SLOTS:
    void handleSave(const QUrl& path);

private:
    QString privKey_;
    SaveHandler saveHandler_;
};
