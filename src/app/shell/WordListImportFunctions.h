#pragma once

#include "foundation/text/GMLocalizedString.h"
#include "foundation/threads/GMMainThread.h"
#include "kit/GMAlertPresenter.h"
#include "shell/LernixActionController.h"

#include <QPointer>
#include <QString>
#include <cmath>
#include <functional>
#include <memory>

// What a word-list import running on a worker tells the user: its progress on the sheet, in a
// few hundred steps at most (asked for every row, answering false once the user stopped it),
// and, once, that some pictures could not be read (the words come in without them). A job
// has the flags `cancelled` and `picturesRefused`.
template <typename Job>
std::function<bool(qint64 done, qint64 total)> GMWordListImportProgress(const std::shared_ptr<Job> &job,
                                                                        QPointer<LernixActionController> sheet)
{
    return [job, sheet, lastShown = qint64(-1)](qint64 done, qint64 total) mutable {
        const qint64 shown = total > 0 ? done * 200 / total : -1;
        if (shown != lastShown) {
            lastShown = shown;
            const float progress = total > 0 ? float(done) / float(total) : NAN;
            GMPerformOnMainThread([sheet, progress] {
                if (sheet)
                    sheet->setProgress(progress);
            });
        }
        return !job->cancelled;
    };
}

template <typename Job> std::function<void(const QString &)> GMWordListPictureRefusal(const std::shared_ptr<Job> &job)
{
    return [job](const QString &) {
        if (job->picturesRefused.exchange(true))
            return;
        GMPerformOnMainThread([] {
            GMAlert alert;
            alert.messageText = GMLocalizedString("Some pictures of the word list could not be read.");
            alert.informativeText = GMLocalizedString("Images will not be imported");
            alert.buttonTitles = {GMLocalizedString("OK")};
            GMAlertPresenter::shared().beginSheetModal(alert, nullptr, {});
        });
    };
}
