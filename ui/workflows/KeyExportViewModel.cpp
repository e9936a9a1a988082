#include "ui/workflows/KeyExportViewModel.h"

KeyExportViewModel::KeyExportViewModel(const std::string& privateKeyPEM) : privKey_(QmlText(privateKeyPEM))
{
    MoveToGuiThread();
}

void KeyExportViewModel::handleSave(const QUrl& path)
{
    if (saveHandler_ && path.isLocalFile())
        saveHandler_(path.toLocalFile().toStdU16String());
}
