// The base of every QML view model: lives on the GUI thread, is owned by shared pointers whose
// deleter is DeleteQObjectSafely, and is kept alive by the QML items that retain it.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <utility>

// Deletes at once on the object's own thread, else through that thread's event loop.
void DeleteQObjectSafely(QObject* object);

class DVBaseQMLModel : public QObject, public std::enable_shared_from_this<DVBaseQMLModel> {
    Q_OBJECT
public:
    DVBaseQMLModel();
    ~DVBaseQMLModel() override;

    // Live counted registrations; read on the model's thread.
    int RetainCount() const { return retainCount_; }

public Q_SLOTS:
    // Keeps the model alive for as long as forObject exists, when a shared owner still exists.
    void retainFor(QObject* forObject);

protected:
    // Moves the model to the GUI thread: the last step of every concrete constructor.
    void MoveToGuiThread();
    // Runs the step on the model's thread (at once when already there); dropped with the model.
    // A step run at once is called as it is, never wrapped in a std::function first: most changes
    // come from the model's own thread, and the wrapping would cost more than the change.
    template <class Step>
    void OnModelThread(Step&& step)
    {
        if (OnOwnThread()) {
            step();
            return;
        }
        PostToModelThread(std::function<void()>(std::forward<Step>(step)));
    }

private:
    bool OnOwnThread() const;
    void PostToModelThread(std::function<void()> step);
    void ReleaseRetain();

    int retainCount_ = 0;
    std::shared_ptr<DVBaseQMLModel> selfReference_;
};

// A view model owned the way the program owns them.
template <class Model, class... Args>
std::shared_ptr<Model> MakeViewModel(Args&&... args)
{
    return std::shared_ptr<Model>(new Model(std::forward<Args>(args)...),
                                  [](Model* model) { DeleteQObjectSafely(model); });
}

// Text conversions at the model boundary: UTF-8 in, QString for QML.
inline QString QmlText(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline std::string Utf8Text(const QString& text)
{
    return text.toUtf8().toStdString();
}
