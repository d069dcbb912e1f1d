// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <chrono>

namespace velmora {

// Turns a watcher's reports into regenerations. One save makes several events (a write and
// a close, a temporary file and a rename, a backup, a write and a delete), and an editor may
// save every few milliseconds: a batch is ready once reports have been quiet for `quiet`,
// and never later than `longest` after its first report. While the owner works on a batch,
// new reports gather into exactly one next batch, ready once that work is done.
class ChangeBatcher : public QObject {
    Q_OBJECT

  public:
    struct Batch {
        QByteArrayList names;        // file names as the system gives them
        bool entriesChanged = false; // a note was made, renamed or removed, not only written
        bool everything = false;     // reports were lost: every note needs a look
    };

    explicit ChangeBatcher(std::chrono::milliseconds quiet = std::chrono::milliseconds(10),
                           std::chrono::milliseconds longest = std::chrono::milliseconds(50),
                           QObject* parent = nullptr);

    void addNames(const QByteArrayList& names, bool entriesChanged = true);
    void addEverything();

    // After batchReady: hands over what gathered and marks the work as begun.
    Batch take();
    // The work on the batch taken last is done; a batch gathered meanwhile becomes ready.
    void workDone();
    // Drops what gathered; later reports start afresh.
    void clear();

    bool isWorking() const { return working_; }
    bool hasPending() const { return everything_ || !names_.isEmpty(); }

  signals:
    void batchReady();

  private:
    void noteReport();
    void arm();

    std::chrono::milliseconds quiet_;
    std::chrono::milliseconds longest_;
    QSet<QByteArray> names_;
    bool entriesChanged_ = false;
    bool everything_ = false;
    bool working_ = false;
    QElapsedTimer sinceFirst_;
    QElapsedTimer sinceLast_;
    QTimer timer_;
};

} // namespace velmora
