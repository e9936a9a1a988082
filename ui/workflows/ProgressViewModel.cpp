#include "ui/workflows/ProgressViewModel.h"

ProgressViewModel::ProgressViewModel(bool canCancel) : canCancel_(canCancel)
{
    MoveToGuiThread();
}

void ProgressViewModel::SetTotal(int64_t total)
{
    total_.store(total);
    OnModelThread([this] { Q_EMIT totalChanged(); });
}

void ProgressViewModel::SetProgress(double value)
{
    progress_.store(value);
    Q_EMIT progressChanged(value);
}
