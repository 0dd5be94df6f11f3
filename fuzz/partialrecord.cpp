// A note of an archive being received ("Temp/ZIV<n>.zip.partial") as the program reads it at
// start, beside its archive.
#include "scratchfolder.h"

#include "base/programfolder.h"
#include "net/wirerecords.h"
#include "receive/partialrecords.h"
#include "receive/resumecache.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

using namespace vantrel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The scratch folder is made once per process and emptied for each input, so no file from an
    // earlier input can affect this one.
    static const fuzz::ScratchFolder scratch;
    scratch.Empty();
    const ProgramFolder folder(scratch.path());
    QDir().mkpath(folder.cachedResumesFolder());
    QDir().mkpath(folder.tempFolder());
    const QString archive = QDir(folder.tempFolder()).filePath(QStringLiteral("ZIV1.zip"));
    fuzz::WriteWholeFile(archive, QByteArrayLiteral("PK partial archive"));
    // The archive holds fixed bytes, and only the note beside it comes from the input.
    fuzz::WriteWholeFile(PartialRecords::RecordFile(archive), fuzz::InputBytes(data, size));

    ResumeCache cache(folder);
    cache.Load();
    // Recovery must report 0 or 1 kept archives, and exactly that many cache entries must exist
    // afterwards.
    const int kept = PartialRecords(folder).Recover(cache);
    if (kept < 0 || kept > 1 || cache.entries().size() != static_cast<std::size_t>(kept))
        fuzz::Fail("one note keeps at most its own archive");
    if (QFile::exists(PartialRecords::RecordFile(archive)))
        fuzz::Fail("a note outlives its recovery");
    if (kept == 1) {
        const ResumeEntry& entry = cache.entries().front();
        // A kept archive has moved: it no longer stands in the temporary folder but at its entry's
        // file in the cache, and its recorded name stays within 255 bytes.
        if (entry.fileName.size() > 255 || QFile::exists(archive) ||
            !QFile::exists(cache.EntryFile(entry.id)))
            fuzz::Fail("a kept archive is not where its entry says");
        RequestHeader request;
        request.fileName = entry.fileName;
        request.dirCount = entry.dirCount;
        request.fileCount = entry.fileCount;
        request.totalSize = entry.totalSize;
        // An offer rebuilt from the entry's own name, counts and total size must find that entry.
        if (!cache.FindResume(request))
            fuzz::Fail("a kept archive is not found by its own offer");
        // What was saved reads back as it was.
        ResumeCache reloaded(folder);
        // A second cache loaded from the same folder must see the one saved entry under the same
        // name.
        reloaded.Load();
        if (reloaded.entries().size() != 1 || reloaded.entries().front().fileName != entry.fileName)
            fuzz::Fail("the saved list reads back differently");
    }
    cache.DiscardAll();
    return 0;
}
