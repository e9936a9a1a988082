/*
 * Presents a cloud file as one stream made of two parts: the bytes already on the drive, followed
 * by the bytes written here and not yet uploaded. Reads in the first part go through a sliding
 * window of blocks that a background download fills and the reader empties; reads past it come
 * from the write buffer. Writes are appended to that buffer and sent in chunks through an upload
 * session, and a flush sends the rest and makes the result the new drive part. The window and the
 * chunk state have separate locks, since transfers complete on other threads; destruction flushes,
 * then waits for both.
 */
#include "streams/fs/CloudData.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/log/GlobalLog.h"
#include "core/text/StringConversions.h"
#include "streams/LockedData.h"
#include "streams/fs/PathText.h"
#include "streams/fs/PathTraits.h"

namespace DraveneMIMEEngineCommon {

namespace {

constexpr uint64_t kCloudDataToEnd = UINT64_MAX;
constexpr char kCloudDataNewFileMime[] = "application/octet-stream";

// Rounds down to a whole number of blocks: two blocks and 5 bytes give two blocks, and anything
// below one block gives 0.
uint64_t CloudDataFloorToBlock(uint64_t n)
{
    return n - n % DVCloudData::kBlockSize;
}

// Trailing separators are skipped first, so "/a/b/" gives "b". The root "/" gives an empty string,
// as the first loop leaves a single character alone.
std::u16string CloudDataLastComponent(const std::u16string& path)
{
    size_t end = path.size();
    while (end > 1 && DVFileSystem::PathText::IsSeparator(path[end - 1]))
        --end;
    size_t begin = end;
    while (begin > 0 && !DVFileSystem::PathText::IsSeparator(path[begin - 1]))
        --begin;
    return path.substr(begin, end - begin);
}

std::string CloudDataNarrow(const std::u16string& text)
{
    return DraveneStringUtilities::WideToUTF8(text);
}

// Takes the data's own lock for the duration of the query, so callers use it before they lock the
// same data themselves.
template <class Data>
uint64_t CloudDataSizeOf(const std::shared_ptr<Data>& data)
{
    DVDataLock<Data> hold(data);
    return data->GetSize_UnLocked();
}

}  // namespace

// The sink of every background download: it only fills its owner's window. The owner outlives
// it in use, because the owner waits for the download before it goes.
class DVCloudData::ReadBufWriter : public DVDataStreamOut {
public:
    explicit ReadBufWriter(DVCloudData* owner) : owner_(owner) {}
    // No lock is needed here, because FillWindow takes the window lock itself.
    void Lock() override {}
    void Unlock() override {}
    uint64_t Write_UnLocked(const void* bytes, uint64_t count) override
    {
        // The result is smaller than count when the window is full or the reader has asked the
        // download to stop.
        return owner_->FillWindow(static_cast<const uint8_t*>(bytes), count);
    }
    bool Flush_UnLocked() override { return true; }

private:
    DVCloudData* owner_;
};

// Looks the path up once. A file that is not found is no error: file_ stays null and the drive
// part stays 0, which the upload code takes as a file still to be created. Other failures are
// thrown as the status value.
DVCloudData::DVCloudData(const DVFileSystem::DVPath& path) : writeBuffer_(std::make_shared<DVBlockListData>()), path_(path)
{
    auto traits = std::dynamic_pointer_cast<DVFileSystem::DVPathTraitsCloud>(path.traits);
    if (!traits || !traits->drive)
        throw std::runtime_error("DVCloudData - no cloud drive");
    drive_ = traits->drive;
    DVCloudError status = CloudCallSuccess;
    auto entity = drive_->GetEntityByPath(path_.path, &status);
    if (status != CloudCallSuccess && status != CloudCallNotFound)
        throw status;
    if (entity) {
        file_ = std::dynamic_pointer_cast<CloudDriveFile>(entity);
        if (!file_)
            throw std::runtime_error("A directory exists with the same name.");
        // From here on, offsets below drivePart_ belong to the drive, and offset drivePart_ is the
        // first byte of the write buffer.
        drivePart_ = file_->size;
    }
}

// Tries to save what is still unsent, then waits until no background work can touch the object. An
// upload failure is logged, as nothing may be thrown from here.
DVCloudData::~DVCloudData()
{
    uint64_t pending = 0;
    try {
        // Measured before the flush, so that the log can tell how much was lost.
        pending = CloudDataSizeOf(writeBuffer_);
        if (!Flush_UnLocked())
            DV_LOG(DraveneCommon::LogError, "%s ERROR: DVCloudData::~DVCloudData - Upload failed, %llu bytes lost [%s]\n",
                   static_cast<unsigned long long>(pending), CloudDataNarrow(path_.path).c_str());
    } catch (...) {
        DV_LOG(DraveneCommon::LogError, "%s ERROR: DVCloudData::~DVCloudData - Upload failed, %llu bytes lost [%s]\n",
               static_cast<unsigned long long>(pending), CloudDataNarrow(path_.path).c_str());
    }
    {
        std::unique_lock<std::mutex> window(windowLock_);
        // Set under the window lock, so a FillWindow call that comes later takes nothing more.
        stop_ = true;
        windowSignal_.wait(window, [this] { return !downloadRunning_; });
    }
    // The flag is cleared inside the continuation, which still uses the lock and the signal
    // afterwards. Waiting for its future as well keeps those members alive until it has returned.
    if (downloadContinuation_.valid())
        downloadContinuation_.wait();
    {
        std::unique_lock<std::mutex> chunk(chunkLock_);
        chunkSignal_.wait(chunk, [this] { return !chunkRunning_; });
    }
    if (chunkContinuation_.valid())
        chunkContinuation_.wait();
}

void DVCloudData::SetProgressCallback(CloudProgressFunction callback)
{
    progress_ = std::move(callback);
}

uint64_t DVCloudData::GetSize_UnLocked()
{
    return drivePart_ + CloudDataSizeOf(writeBuffer_);
}

// Moves the position alone and leaves the window as it is; the next read finds out whether the
// window still covers it. The result is held within 0 and the size, so a gap past the end cannot
// be made.
uint64_t DVCloudData::Seek_UnLocked(int64_t offset, int origin)
{
    const int64_t size = static_cast<int64_t>(GetSize_UnLocked());
    int64_t target = position_;
    switch (origin) {
    case DVSeekBegin: target = offset; break;
    case DVSeekCurrent:
        // On overflow the sign of the offset tells which end was meant: position 10 plus INT64_MAX
        // lands on the size.
        if (__builtin_add_overflow(position_, offset, &target))
            target = offset < 0 ? 0 : size;
        break;
    case DVSeekEnd:
        if (__builtin_add_overflow(size, offset, &target))
            target = offset < 0 ? 0 : size;
        break;
    default: break;
    }
    position_ = std::clamp<int64_t>(target, 0, size);
    return static_cast<uint64_t>(position_);
}

// Needs position_ at or past drivePart_, or the unsigned subtraction would wrap. It leaves
// position_ for the caller to advance.
uint64_t DVCloudData::ReadFromWriteBuffer(uint8_t* out, uint64_t count)
{
    DVDataLock<DVBlockListData> hold(writeBuffer_);
    const uint64_t size = writeBuffer_->GetSize_UnLocked();
    const uint64_t offset = static_cast<uint64_t>(position_) - drivePart_;
    if (size == 0 || offset >= size)
        return 0;
    writeBuffer_->Seek_UnLocked(static_cast<int64_t>(offset), DVSeekBegin);
    return writeBuffer_->Read_UnLocked(out, count);
}

// Each turn of the loop waits for the download if more is wanted, moves the window or copies from
// it, and then restarts the download if there is room. blocks_ are contiguous from windowStart_,
// with valid bytes up to windowEnd_, so the last block may be partly filled. A short count is
// returned when a download failed or brought nothing.
uint64_t DVCloudData::Read_UnLocked(void* buffer, uint64_t count)
{
    if (count == 0)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    std::unique_lock<std::mutex> window(windowLock_);
    while (done < count) {
        const int64_t driveSize = static_cast<int64_t>(drivePart_);
        if (position_ >= driveSize) {
            // The write buffer has its own lock and the download never touches position_, so the
            // window lock is not needed for this part.
            window.unlock();
            const uint64_t got = ReadFromWriteBuffer(out + done, count - done);
            done += got;
            position_ += static_cast<int64_t>(got);
            return done;
        }
        // Guards the sum against overflow: a count larger than the distance to INT64_MAX is cut to
        // it.
        const int64_t wanted = count > static_cast<uint64_t>(INT64_MAX - position_)
                                   ? INT64_MAX
                                   : position_ + static_cast<int64_t>(count);
        if (wanted > windowEnd_ && downloadRunning_) {
            // Counts the last block as held even where it is still empty, since the running
            // download is about to fill it.
            const int64_t heldEnd = windowStart_ + static_cast<int64_t>(blocks_.size() * kBlockSize);
            if (position_ >= windowStart_ && position_ < heldEnd) {
                // The download is on its way to the position: sleep until all that is asked, and
                // at least a block, is there (as much as the window and the file hold), not once
                // per piece that arrives; the next reads then find their bytes waiting.
                const int64_t roomEnd = windowStart_ + static_cast<int64_t>(kMaxBlocks * kBlockSize);
                const int64_t blockOn = position_ + static_cast<int64_t>(kBlockSize);
                // If blocks were 100 bytes, the window 4 blocks from offset 0 and the file 1000
                // bytes, a read of 20 at 250 would wait for max(270, 350) = 350, below both the
                // room's end at 400 and the file's end.
                readerWants_ = std::min({std::max(wanted, blockOn), roomEnd, driveSize});
                windowSignal_.wait(window, [this] { return windowEnd_ >= readerWants_ || !downloadRunning_; });
            } else {
                // A target of 0 makes the next piece that arrives wake this thread; the checks
                // below then decide whether the window has to move.
                readerWants_ = 0;
                windowSignal_.wait(window);
            }
            // INT64_MAX stands for no waiting reader, so FillWindow stays quiet until it stops.
            readerWants_ = INT64_MAX;
        }

        bool moved = false;
        bool copied = false;
        // Computed after the wait, which releases the lock and lets the download add blocks.
        const int64_t allocatedEnd = windowStart_ + static_cast<int64_t>(blocks_.size() * kBlockSize);
        // A position between windowEnd_ and allocatedEnd matches neither branch: its bytes are
        // next in line, so the window stays.
        if (position_ < windowStart_ || (position_ >= windowEnd_ && position_ >= allocatedEnd)) {
            // The download must have ended before the blocks go, because it writes into the last
            // of them.
            StopDownload(window);
            windowStart_ = windowEnd_ = position_;
            while (!blocks_.empty()) {
                SpareWindowBlock(std::move(blocks_.back()));
                blocks_.pop_back();
            }
            moved = true;
        } else if (position_ < windowEnd_) {
            size_t k = static_cast<size_t>((position_ - windowStart_) / static_cast<int64_t>(kBlockSize));
            // The drive may deliver more than the size it stated; bytes past driveSize are not
            // handed out, as those offsets belong to the write buffer.
            const int64_t limit = std::min(windowEnd_, driveSize);
            while (k < blocks_.size() && done < count && position_ < limit) {
                const int64_t blockBegin = windowStart_ + static_cast<int64_t>(k * kBlockSize);
                const int64_t blockEnd = blockBegin + static_cast<int64_t>(kBlockSize);
                const uint64_t n = std::min<uint64_t>(std::min(blockEnd, limit) - position_, count - done);
                std::memcpy(out + done, blocks_[k].data() + (position_ - blockBegin), n);
                done += n;
                position_ += static_cast<int64_t>(n);
                copied = true;
                if (position_ < blockEnd)
                    break;
                ++k;
            }
            // Keep the block before the one copying stopped in: a reader stepping back a little
            // finds it still there.
            size_t keep = k > 0 ? k - 1 : 0;
            // Dropping blocks in front makes room for the download to go on. If copying stopped in
            // block 5, up to four go and block 4 stays. keep is below the block count, so the last
            // block, which the download fills, survives. Once the window reaches the file's end no
            // more room is needed and nothing is dropped.
            while (blocks_.size() > kKeptBlocks && keep > 0 && windowEnd_ != driveSize) {
                SpareWindowBlock(std::move(blocks_.front()));
                blocks_.erase(blocks_.begin());
                windowStart_ += static_cast<int64_t>(kBlockSize);
                --keep;
            }
        }
        if (done >= count)
            break;
        bool started = false;
        if (!downloadRunning_ && windowEnd_ < driveSize && blocks_.size() < kMaxBlocks) {
            // The error is raised once and cleared, and the value is set back to true, so the next
            // read starts a new download instead of failing again.
            if (downloadError_) {
                auto error = downloadError_;
                downloadError_ = nullptr;
                downloadValue_ = true;
                std::rethrow_exception(error);
            }
            // A download that reported false gives one short read, after which a new try is
            // allowed.
            if (!downloadValue_) {
                downloadValue_ = true;
                return done;
            }
            // A download that ended well but brought nothing (the file is shorter than the
            // drive said) must not be started again and again.
            if (!downloadAdvanced_ && !moved) {
                downloadAdvanced_ = true;
                return done;
            }
            started = StartDownload(window);
        }
        // Nothing was gained in this turn and nothing is under way, so another turn would spin
        // forever.
        if (!copied && !moved && !started && !downloadRunning_)
            return done;
    }
    return done;
}

// Call it with the window lock held; the wait releases it so that the continuation can clear
// downloadRunning_. stop_ stays set until the next StartDownload.
void DVCloudData::StopDownload(std::unique_lock<std::mutex>& window)
{
    stop_ = true;
    windowSignal_.wait(window, [this] { return !downloadRunning_; });
}

// Continues at windowEnd_, or places an empty window anew. The lock is held on entry and on return
// but not in between, so the download may already be over when this returns.
bool DVCloudData::StartDownload(std::unique_lock<std::mutex>& window)
{
    const int64_t driveSize = static_cast<int64_t>(drivePart_);
    int64_t start = windowEnd_;
    if (blocks_.empty()) {
        blocks_.push_back(NewWindowBlock());
        // Near the end of the file the window starts up to a block early. With blocks of 100,
        // position 950 in a file of 1000 starts at 900; position 30 in a file of 50 gives min(30,
        // -50), raised to 0.
        start = std::max<int64_t>(0, std::min<int64_t>(position_, driveSize - static_cast<int64_t>(kBlockSize)));
    }
    if (start != windowEnd_)
        windowStart_ = windowEnd_ = start;
    stop_ = false;
    // Set before the drive is called, since the continuation that clears it may run before the
    // call returns.
    downloadRunning_ = true;
    downloadAdvanced_ = false;
    const int64_t from = windowEnd_;
    auto writer = std::make_shared<ReadBufWriter>(this);
    const std::string fileId = file_ ? file_->id : std::string();
    // The drive may complete the future before it returns (or fill the sink on this thread): the
    // window lock is not held meanwhile, so neither the sink nor the continuation waits on us.
    window.unlock();
    boost::future<void> continuation;
    try {
        auto transfer = drive_->DownloadBytes(fileId, static_cast<uint64_t>(start), kCloudDataToEnd, progress_, writer);
        continuation = transfer.then(boost::launch::sync, [this, from](boost::future<bool> ended) {
            bool value = false;
            std::exception_ptr error;
            try {
                value = ended.get();
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard<std::mutex> hold(windowLock_);
            downloadRunning_ = false;
            // A download stopped on purpose counts as good whatever it reports, or the next read
            // would show a failure that never concerned it.
            downloadValue_ = stop_ ? true : value;
            downloadError_ = stop_ ? nullptr : error;
            // A failure is reported by its value once; only a download that ended well with
            // nothing counts as not advancing, or the read after a failure would fail too.
            downloadAdvanced_ = stop_ || !value || error || windowEnd_ > from;
            windowSignal_.notify_all();
        });
    } catch (...) {
        // The continuation will not run for a transfer that failed to start, so the flags are put
        // right here before the exception reaches the reader.
        window.lock();
        downloadRunning_ = false;
        downloadAdvanced_ = true;
        throw;
    }
    window.lock();
    // Waiting with the lock held cannot block the earlier continuation: it cleared
    // downloadRunning_ under this lock, and so had finished with it before this download began.
    if (downloadContinuation_.valid())
        downloadContinuation_.wait();
    downloadContinuation_ = std::move(continuation);
    return true;
}

std::vector<uint8_t> DVCloudData::NewWindowBlock()
{
    if (spareBlocks_.empty())
        return std::vector<uint8_t>(kBlockSize, 0);
    // Bytes of a dropped block are never read: only what the download writes over them is.
    std::vector<uint8_t> block = std::move(spareBlocks_.back());
    spareBlocks_.pop_back();
    return block;
}

// Keeps a dropped block for reuse, up to a window's worth. The size check holds back blocks that
// NewWindowBlock could not hand out as they are.
void DVCloudData::SpareWindowBlock(std::vector<uint8_t> block)
{
    if (spareBlocks_.size() < kMaxBlocks && block.size() == kBlockSize)
        spareBlocks_.push_back(std::move(block));
}

// Runs on the transfer's thread and appends to the last block, adding blocks until the window is
// full. With room for 30 of 50 bytes it takes 30, sets stop_ and returns 30; the reader later
// resumes the download at windowEnd_.
uint64_t DVCloudData::FillWindow(const uint8_t* data, uint64_t n)
{
    if (n == 0)
        return 0;
    std::lock_guard<std::mutex> hold(windowLock_);
    uint64_t taken = 0;
    while (!stop_) {
        if (blocks_.empty()) {
            stop_ = true;
            break;
        }
        // All blocks but the last are full, so the rest is the fill of the last one. With blocks
        // of 100, three of them and 250 valid bytes, it is 50.
        const uint64_t fill =
            static_cast<uint64_t>(windowEnd_ - windowStart_) - (blocks_.size() - 1) * kBlockSize;
        uint64_t copied = 0;
        if (fill < kBlockSize) {
            copied = std::min(n - taken, kBlockSize - fill);
            std::memcpy(blocks_.back().data() + fill, data + taken, copied);
            taken += copied;
            windowEnd_ += static_cast<int64_t>(copied);
        }
        // Also reached with copied at 0, when a resumed download finds the last block full: a new
        // block is added and the next turn fills it.
        if (fill + copied >= kBlockSize) {
            if (blocks_.size() >= kMaxBlocks)
                stop_ = true;
            else
                blocks_.push_back(NewWindowBlock());
        }
        // Only a reader that has what it waits for is woken: a wake-up per arriving piece costs
        // more than the piece.
        if (windowEnd_ >= readerWants_ || stop_)
            windowSignal_.notify_all();
        if (taken >= n)
            break;
    }
    return taken;
}

// Builds the folder from the parent id the file already carries, without asking the drive. file_
// must be set.
std::shared_ptr<CloudDriveFolder> DVCloudData::ParentFolderOfFile() const
{
    std::u16string parentPath = path_.ParentPath().path;
    if (parentPath.empty())
        parentPath.assign(1, u'/');
    return std::make_shared<CloudDriveFolder>(file_->parentId, "", CloudDataNarrow(CloudDataLastComponent(parentPath)),
                                              parentPath);
}

// Asks the drive for the parent. The result is null when there is none or when the path is not a
// folder, and callers must check for that.
std::shared_ptr<CloudDriveFolder> DVCloudData::LookUpParentFolder()
{
    std::u16string parentPath = path_.ParentPath().path;
    if (parentPath.empty())
        parentPath.assign(1, u'/');
    CloudCallResult status = CloudCallSuccess;
    return std::dynamic_pointer_cast<CloudDriveFolder>(drive_->GetEntityByPath(parentPath, &status));
}

// A new object replaces the buffer instead of clearing it, so a transfer that still holds the old
// one keeps its bytes. An empty buffer also makes the next write open a new session.
void DVCloudData::ResetWriteBuffer()
{
    writeBuffer_ = std::make_shared<DVBlockListData>();
}

// Blocks until the whole file is in memory. Look at ok before using the data; an exception from
// the transfer passes through.
std::shared_ptr<DVByteVectorData> DVCloudData::DownloadWhole(bool& ok)
{
    auto whole = std::make_shared<DVByteVectorData>();
    ok = drive_->DownloadBytes(file_->id, 0, kCloudDataToEnd, progress_, whole).get();
    return whole;
}

// Builds the bytes that follow uploaded_ in the finished file. An existing file's first chunk is
// its drive content plus the first written bytes; later chunks come from the write buffer alone.
// Chunks before the final one end on a block boundary, and null means there is nothing to send yet
// or the chunk could not be made. No chunk may be in flight, as uploaded_ is read without its
// lock.
std::shared_ptr<DVDataReadable> DVCloudData::GetUploadChunk(bool final)
{
    const uint64_t written = CloudDataSizeOf(writeBuffer_);
    if (uploaded_ > 0 || !file_) {
        // Keeps the subtraction below from wrapping and the range inside the buffer.
        if (uploaded_ < drivePart_ || uploaded_ - drivePart_ > written)
            return nullptr;
        const uint64_t offset = uploaded_ - drivePart_;
        uint64_t length = written - offset;
        if (!final) {
            length = std::min(CloudDataFloorToBlock(length), kMaxChunk);
            if (length == 0)
                return nullptr;
        }
        // The range keeps the bytes as written, with its own position: the transfer reads it on
        // its thread while more is written here, and rewinds it to send it again.
        DVDataLock<DVBlockListData> hold(writeBuffer_);
        return writeBuffer_->Range_UnLocked(offset, length);
    }
    const uint64_t recorded = drivePart_;
    // Checked before the costly download. With blocks of 100, 250 bytes on the drive and 40
    // written, 290 rounds down to 200, which adds nothing to the 250.
    if (!final && CloudDataFloorToBlock(recorded + written) <= recorded)
        return nullptr;
    bool ok = false;
    auto chunk = DownloadWhole(ok);
    if (!ok)
        return nullptr;
    const uint64_t downloaded = CloudDataSizeOf(chunk);
    if (downloaded != recorded) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: DVCloudData::GetUploadChunk - Unexpected download size [cloud_file = %lld, current_size = "
               "%lld]\n",
               static_cast<long long>(recorded), static_cast<long long>(downloaded));
        // Later chunks follow the bytes that really went up, or the file would get holes or
        // doubled bytes at consistent offsets.
        drivePart_ = downloaded;
    }
    // An offset in the finished file, not in the buffer. With blocks of 100, 250 bytes downloaded
    // and 180 written, 430 becomes 400: the chunk takes 150 written bytes, and the next one starts
    // at 400 - 250 = 150 in the buffer.
    uint64_t end = written + downloaded;
    if (!final)
        end = CloudDataFloorToBlock(end);
    if (end <= downloaded) {
        DV_LOG(DraveneCommon::LogError,
               "%s ERROR: DVCloudData::GetUploadChunk - Invalid write detected [cloud_file = %lld, current_size = "
               "%lld, chunk = %lld]\n",
               static_cast<long long>(recorded), static_cast<long long>(downloaded), static_cast<long long>(end));
        return nullptr;
    }
    std::vector<uint8_t> head(end - downloaded);
    {
        DVDataLock<DVBlockListData> hold(writeBuffer_);
        writeBuffer_->Seek_UnLocked(0, DVSeekBegin);
        writeBuffer_->Read_UnLocked(head.data(), head.size());
    }
    DVDataLock<DVByteVectorData> hold(chunk);
    chunk->Seek_UnLocked(0, DVSeekEnd);
    chunk->Write_UnLocked(head.data(), head.size());
    // The append left the position at the end; the transfer has to read from the beginning.
    chunk->Seek_UnLocked(0, DVSeekBegin);
    return chunk;
}

// Starts one chunk in the background and returns without waiting for it. The caller makes sure
// that no other chunk is running. A failed start is recorded and not thrown, because the bytes are
// still in the write buffer.
void DVCloudData::SendChunk()
{
    auto chunk = GetUploadChunk(false);
    if (!chunk)
        return;
    const uint64_t n = CloudDataSizeOf(chunk);
    {
        std::lock_guard<std::mutex> hold(chunkLock_);
        // Set before the upload starts, since the continuation may run inside the call below.
        chunkRunning_ = true;
    }
    boost::future<void> continuation;
    try {
        auto sent = drive_->AppendUpload(session_, uploaded_, chunk, progress_);
        continuation = sent.then(boost::launch::sync, [this, n](boost::future<bool> ended) {
            bool value = false;
            bool raised = false;
            try {
                value = ended.get();
            } catch (...) {
                raised = true;
            }
            std::lock_guard<std::mutex> hold(chunkLock_);
            // uploaded_ moves on success alone, so the bytes of a failed chunk are part of the
            // next one. A plain false allows another try on a later write; an exception ends chunk
            // sending for this session.
            if (value)
                uploaded_ += n;
            chunkFailedHard_ = chunkFailedHard_ || raised;
            chunkRunning_ = false;
            chunkSignal_.notify_all();
        });
    } catch (...) {
        std::lock_guard<std::mutex> hold(chunkLock_);
        chunkRunning_ = false;
        chunkFailedHard_ = true;
        return;
    }
    if (chunkContinuation_.valid())
        chunkContinuation_.wait();
    chunkContinuation_ = std::move(continuation);
}

// Brings the unsent rest down to kMaxChunk at most, one chunk at a time. If the limit were 400 and
// 1000 bytes were unsent in a new file, it would send 400 and 400 and leave 200 for the final
// chunk.
void DVCloudData::SendChunksBeforeTheLast()
{
    for (;;) {
        uint64_t before = 0;
        {
            std::unique_lock<std::mutex> chunk(chunkLock_);
            chunkSignal_.wait(chunk, [this] { return !chunkRunning_; });
            // A chunk that failed leaves its bytes to the last one, as before.
            if (chunkFailedHard_)
                return;
            before = uploaded_;
        }
        if (drivePart_ + CloudDataSizeOf(writeBuffer_) - before <= kMaxChunk)
            return;
        SendChunk();
        std::unique_lock<std::mutex> chunk(chunkLock_);
        chunkSignal_.wait(chunk, [this] { return !chunkRunning_; });
        // No progress means the chunk failed or could not be built; trying again here could go on
        // forever.
        if (uploaded_ == before)
            return;
    }
}

// Appends at the end whatever the read position is, and does not move that position. The first
// write after a flush opens an upload session, and later ones send a chunk of the earlier bytes
// when none is in flight. Without a parent folder for a new file nothing is stored and 0 is
// returned.
uint64_t DVCloudData::Write_UnLocked(const void* bytes, uint64_t count)
{
    if (count == 0)
        return 0;
    if (CloudDataSizeOf(writeBuffer_) == 0) {
        CloudUploadSession session;
        if (file_) {
            session = drive_->InitializeUpload(file_->id, ParentFolderOfFile(), file_->name, file_->mimeType);
        } else {
            auto parent = LookUpParentFolder();
            if (!parent)
                return 0;
            session = drive_->InitializeUpload("", parent, CloudDataNarrow(CloudDataLastComponent(path_.path)),
                                               kCloudDataNewFileMime);
        }
        session_ = std::move(session);
        // An empty URL means the drive gave no session; the bytes then wait in the buffer for
        // FlushWithoutSession.
        if (!session_.uploadURL.empty()) {
            std::lock_guard<std::mutex> hold(chunkLock_);
            uploaded_ = 0;
            chunkFailedHard_ = false;
        }
    }
    if (!session_.uploadURL.empty()) {
        bool idle = false;
        {
            std::lock_guard<std::mutex> hold(chunkLock_);
            idle = !chunkRunning_ && !chunkFailedHard_;
        }
        // Runs before the buffer is locked below, because building the chunk takes that lock
        // itself.
        if (idle)
            SendChunk();
    }
    DVDataLock<DVBlockListData> hold(writeBuffer_);
    writeBuffer_->Seek_UnLocked(0, DVSeekEnd);
    return writeBuffer_->Write_UnLocked(bytes, count);
}

// Finishes the file on the drive with everything written so far. With nothing written it succeeds
// without a call to the drive, so opening a new path and writing nothing creates no file. After a
// failure the written bytes stay in the buffer.
bool DVCloudData::Flush_UnLocked()
{
    if (CloudDataSizeOf(writeBuffer_) == 0)
        return true;
    if (!session_.uploadURL.empty()) {
        SendChunksBeforeTheLast();
        auto last = GetUploadChunk(true);
        // Without the last chunk the session would be finished short of the written bytes.
        if (!last)
            return false;
        auto finished = drive_->FinishUpload(session_, uploaded_, last, progress_);
        if (!finished)
            return false;
        session_ = {};
        file_ = finished;
        // The drive part grows and the buffer is emptied together; otherwise the uploaded bytes
        // would be counted twice in the size.
        drivePart_ = file_->size;
        ResetWriteBuffer();
        DV_LOG(DraveneCommon::LogDiagnostic, "%s DVCloudData::Flush_UnLocked - Uploaded file %s\n", CloudDataNarrow(path_.path).c_str());
        return true;
    }
    return FlushWithoutSession();
}

// Uploads in one piece when there is no session: an existing file is downloaded, extended and
// replaced, a missing one is created from the buffer.
bool DVCloudData::FlushWithoutSession()
{
    // The file may have appeared since the constructor looked, and then it must be extended.
    if (!file_) {
        try {
            CloudCallResult status = CloudCallSuccess;
            auto entity = drive_->GetEntityByPath(path_.path, &status);
            if (status != CloudCallSuccess && status != CloudCallNotFound)
                return false;
            file_ = std::dynamic_pointer_cast<CloudDriveFile>(entity);
        } catch (const std::exception&) {
            return false;
        }
    }
    if (file_) {
        bool ok = false;
        auto whole = DownloadWhole(ok);
        if (!ok)
            return false;
        {
            std::vector<uint8_t> pending(CloudDataSizeOf(writeBuffer_));
            {
                DVDataLock<DVBlockListData> hold(writeBuffer_);
                writeBuffer_->Seek_UnLocked(0, DVSeekBegin);
                writeBuffer_->Read_UnLocked(pending.data(), pending.size());
            }
            DVDataLock<DVByteVectorData> hold(whole);
            whole->Seek_UnLocked(0, DVSeekEnd);
            whole->Write_UnLocked(pending.data(), pending.size());
            whole->Seek_UnLocked(0, DVSeekBegin);
        }
        auto replaced = drive_->UploadLocalFile(file_, whole, progress_);
        if (!replaced) {
            CloudCallResult status = CloudCallSuccess;
            // After a failed replacement the drive is asked again for what it holds now. If the
            // file is gone, file_ becomes null and the drive part 0, so a later flush takes the
            // create path.
            file_ = std::dynamic_pointer_cast<CloudDriveFile>(drive_->GetEntityById(file_->id, &status));
            drivePart_ = file_ ? file_->size : 0;
            return false;
        }
        file_ = replaced;
    } else {
        try {
            {
                DVDataLock<DVBlockListData> hold(writeBuffer_);
                // Writing left the buffer's position at its end, so it is rewound before the drive
                // reads it. The lock ends with this scope because the drive is handed the buffer
                // itself.
                writeBuffer_->Seek_UnLocked(0, DVSeekBegin);
            }
            auto parent = LookUpParentFolder();
            if (!parent)
                return false;
            auto created = drive_->CreateFile(parent, CloudDataNarrow(CloudDataLastComponent(path_.path)),
                                              kCloudDataNewFileMime, writeBuffer_, progress_);
            if (!created)
                return false;
            file_ = created;
        } catch (const std::exception&) {
            return false;
        }
    }
    // Both paths meet here after success, with file_ describing the uploaded file.
    drivePart_ = file_->size;
    ResetWriteBuffer();
    return true;
}

}  // namespace DraveneMIMEEngineCommon
