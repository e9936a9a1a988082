/*
 * Starts the Qt Quick tests, with ViewTestSetup providing their objects.
 */
#include <QtQuickTest>

#include "tests/qml/ViewTestSetup.h"

QUICK_TEST_MAIN_WITH_SETUP(velmoor_views, ViewTestSetup)
