#pragma once

// Saves the user asks for on the event loop's thread, handed to a writer thread so that the
// thread of the event loop never waits for the disk for them (a slow disk costs the music
// nothing): the call returns at once and the writer makes the save after every job handed to it
// before.
//
// What the program reads back meanwhile sees what is queued: ReadLines and ReadTextFile
// (platform/fso/TextFile.h) read the bytes of the newest whole-file save queued for a file
// (QueuedBytes) instead of the disk, and a reader that looks for a file asks IsSaveQueued too.
// A save of the same file through the file layer (SaveAtomic) waits for a queued one first, as
// it waits for every background write of its file. A reader that needs what a queued job leaves
// on the disk (a listing of a folder a queued job changes, a load of a playlist being saved)
// waits for it (WaitForQueuedSaves). The end of the program writes everything queued
// (BackgroundWriter::waitForAll).
//
// A save that fails leaves the file as the file layer leaves it (the old file, whole) and gives
// its error to its report, which runs on the thread that made the writer once the save is over;
// the bytes it queued are no longer read back.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

#include "platform/fso/BackgroundWriter.h"

namespace tarvo {

// The writer of the queued saves: one thread for the process, made on the first call (on the
// thread of the event loop, which then receives the reports). The program may hand its own
// background writes to the same writer, so that they keep their order with these saves (a
// rewrite of a file that a queued save writes comes after it, on the same thread). A process
// forked from this one gets a writer of its own, and nothing queued in its parent.
BackgroundWriter& QueuedSavesWriter();

// Hands a whole-file save of `bytes` to `path` (SaveBytesAtomic, `source` naming the caller in
// its error) to the writer and returns at once. Until the save has run, QueuedBytes(path) gives
// the bytes. `report` runs once the save is over: nullptr when the file holds the bytes, else
// the error (the file keeps what it held). `check`, when given, runs on the writer just before
// the save, after every job handed in before it: an error it raises leaves the file as it is and
// goes to the report (a window's check that the file is still what it read, ChangedOnDisk.h).
void QueueSave(const QString& path, const QByteArray& bytes, const QString& source,
               BackgroundWriter::Report report = {}, BackgroundWriter::Job check = {});

// Hands `job`, which changes the files and folders `paths` (at least one), to the writer and
// returns at once. Until it has run IsSaveQueued is true for each of those paths, and
// QueuedSavesUnder lists them. `report` runs as QueueSave's does.
void QueueSaveJob(BackgroundWriter::Job job, BackgroundWriter::Report report,
                  const QStringList& paths);

// The bytes of the newest save queued for the file that has not run yet (a save that failed
// gives none); nullopt when none is queued. Paths are compared as the file layer looks names up:
// the exact spelling first, then without regard to letter case.
std::optional<QByteArray> QueuedBytes(const QString& path);

// True while a save or a job queued here that names `path` has not run to its end.
bool IsSaveQueued(const QString& path);

// The paths named by the saves and jobs still queued that lie inside `folder` (at any depth, the
// folder itself included; letter case aside), as they were handed in.
QStringList QueuedSavesUnder(const QString& folder);

// Waits until no save or job queued here names a path inside `folder` (any path when it is
// empty), as BackgroundWriter::waitForPath waits (on the event loop's thread the event loop turns
// and the user's input waits). For what must find those files on the disk.
void WaitForQueuedSaves(const QString& folder = QString());

}  // namespace tarvo
