// The test control socket's requests about the views of a window (test build only): its workflow
// stack, a property of an item or its view model, the rows of a list, keyboard focus and a queued
// call of a slot. Each answers "OK" and its lines, or "ERROR …".
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <string>

class DVWorkflowViewModel;

class QQuickItem;
class QQuickWindow;
class QWindow;

namespace VMRAppCommon {

// "stack", "read", "rows", "focus", "invoke", "place".
bool IsViewRequest(const QString& command);
// The request's answer for the window; the arguments follow the window's title:
//  stack: the workflow stack, one line per page (view URL, tab, view-model class); the pages of a
//         nested workflow follow its own line, indented by two more spaces;
//  read <objectName>\t<property>: the item's property, else its view model's, as text;
//  rows <objectName>[\t<first>\t<count>]: the rows of the item's model, one a line: a line
//         list's line, else the row's roles and the row object's plain properties as name=value;
//  focus <objectName>: activates the window and gives the item keyboard focus;
//  invoke <objectName>\t<slot>[\t<text>…]: calls the slot or invokable of the item, else of its
//         view model, with the texts converted to its parameter types, queued on the GUI thread;
//  place <objectName>: where a user would click the shown item, "x\ty" in the window; the name
//         "text=<label>" finds a shown button by its label, the topmost first (the platform
//         dialogs' buttons have no names).
// An objectName may be a path "outer/inner" where a view repeats a name. Line breaks and tabs
// inside a value are written \n, \r and \t.
QString AnswerViewRequest(const QString& command, QQuickWindow* window, const QString& arguments);

// Test build: a factory that "show <name>\t<arguments>" runs; the workflow it makes is shown
// decorated on the main window. A later registration of a name replaces the earlier one.
using TestControlFactory = std::function<std::shared_ptr<DVWorkflowViewModel>(const QString& arguments)>;
void RegisterTestControlFactory(const std::string& name, TestControlFactory factory);
QString AnswerShowRequest(const QString& arguments);

// file <title>\t<path>: accepts the window's open file or folder dialog (the topmost dialog
// wrapper of its workflow stack) with the path, through the wrapper's accepted handler.
QString AnswerFileRequest(QWindow* window, const QString& path);

// An item by its path of object names ("profileCard:UID/deleteButton"), as the view requests find it.
QQuickItem* FindControlItemPath(QQuickItem* root, const QString& path);

// item <activity title>[\taux]: runs the action (or the second action) of the dashboard's
// activity item with that title, queued, as its button does.
QString AnswerItemRequest(const QString& arguments);

}  // namespace VMRAppCommon
