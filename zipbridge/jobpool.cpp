/*
 * Runs ZipJobs on a fixed set of worker threads that share one queue guarded by one mutex. Submit
 * resets a job's flags and queues it. Each worker pops jobs in order and runs them outside the
 * lock with its own BlockDeflater and scratch. It then marks the job done under the lock and wakes
 * every waiter, while Wait blocks until a given job is done. After a cancel request, workers mark
 * dequeued jobs skipped without running them. Destruction sets the stop flag and joins, and jobs
 * still queued at that point are never run.
 */
#include "zipbridge/jobpool.h"

#include "zipbridge/blockdeflater.h"
#include "zipbridge/compressionprobe.h"
#include "zipbridge/zipjob.h"

#include "zipformat/zipcrc.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace vantrel {

namespace {

constexpr unsigned kMaxThreads = 8;

} // namespace

JobPool::JobPool(unsigned threads, CancelFlag cancel) : m_cancel(cancel)
{
    // A request for zero threads becomes one, so Wait cannot block forever on a pool with no
    // workers.
    threads = std::max(1u, threads);
    m_threads.reserve(threads);
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { Work(); });
}

JobPool::~JobPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_queued.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

unsigned JobPool::DefaultThreads()
{
    // The override must be a whole decimal number from 1 to 64. Otherwise hardware_concurrency is
    // used, clamped to 1..8 because it may report 0.
    if (const char* fixed = std::getenv("VANTREL_ZIP_THREADS")) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(fixed, &end, 10);
        if (end != fixed && *end == '\0' && value >= 1 && value <= 64)
            return static_cast<unsigned>(value);
    }
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

void JobPool::Submit(ZipJob* job)
{
    {
        std::lock_guard lock(m_mutex);
        // The reset happens under the lock, so a resubmitted job's done flag from its earlier run
        // cannot satisfy Wait at once.
        job->done = false;
        job->skipped = false;
        job->failed = false;
        m_queue.push_back(job);
    }
    m_queued.notify_one();
}

void JobPool::Wait(const ZipJob* job)
{
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [job] { return job->done; });
}

void JobPool::Work()
{
    BlockDeflater deflater;
    std::vector<unsigned char> scratch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stop is checked before the queue, so jobs still queued at shutdown are dropped.
        if (m_stop)
            return;
        ZipJob* job = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        if (m_cancel.Requested())
            job->skipped = true;
        else
            Run(*job, deflater, scratch);
        lock.lock();
        // All waiters share one condition variable while waiting on different jobs, so every
        // waiter must be woken.
        job->done = true;
        m_finished.notify_all();
    }
}

void JobPool::Run(ZipJob& job, BlockDeflater& deflater, std::vector<unsigned char>& scratch)
{
    job.failed = false;
    job.skipped = false;
    job.output.clear();
    const unsigned char* data = job.Data();
    const std::size_t length = job.DataLength();
    // Every kind gets the CRC of its whole data, computed before the switch.
    job.crc = zipcrc::Update(0, data, length);
    switch (job.kind) {
    case ZipJob::Kind::Checksum:
        return;
    case ZipJob::Kind::Block:
        job.failed = !deflater.Block(job.input.data(), job.dictionaryLength, data, length, job.last,
                                     job.output);
        return;
    case ZipJob::Kind::WholeFile:
        break;
    }
    // A file small enough to be a single sample is judged by its own deflated size, which
    // is what the probe would compute; larger ones by the probe's samples.
    if (length <= 3 * CompressionProbe::kSampleBytes) {
        // The whole deflate here is both the measure and the result. Example: 1000 bytes deflating
        // to 950 fail the 10% saving, so the job is stored.
        job.store = length == 0 || CompressionProbe::HasCompressedSignature(data, length);
        if (!job.store) {
            job.failed = !deflater.Whole(data, length, job.output);
            job.store = !CompressionProbe::DeflateSavesEnough(length, job.output.size());
        }
    } else {
        job.store = CompressionProbe::ShouldStoreData(data, length, scratch);
        if (!job.store)
            job.failed = !deflater.Whole(data, length, job.output);
    }
    // A stored job carries no deflated bytes.
    if (job.store)
        job.output.clear();
}

} // namespace vantrel
