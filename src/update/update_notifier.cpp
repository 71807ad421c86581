/*
 * Runs a periodic update check on a thread of its own, driven by Tick. Tick first takes in a
 * finished result. It then starts a new check only when checks are enabled, no newer build is
 * known yet, no worker exists, and either no check has run or more than kCheckIntervalMs has
 * passed. The worker posts its Result into result_ under resultMutex_. Collect swaps that result
 * out, joins the worker and, on success, stores build and extra, then sets ready_ if IsNewer says
 * so. updater_ is made on the first check and reused after that.
 */
#include "update/update_notifier.h"

#include "update/http_update.h"

#include <system_error>

UpdateNotifier::UpdateNotifier(const MString &host, int ownBuild)
    : url_(HttpUpdate::UpdateFileUrl(host)), pageUrl_(HttpUpdate::DownloadPageUrl(host)), ownBuild_(ownBuild)
{
}

UpdateNotifier::~UpdateNotifier()
{
    // Abort comes before the join, so a check in progress ends instead of being waited out.
    if (updater_)
        updater_->Abort();
    if (worker_.joinable())
        worker_.join();
}

bool UpdateNotifier::Tick(int64_t nowMs)
{
    Collect();
    if (!Enabled() || ready_ || worker_.joinable())
        return ready_;
    // With a last check at 0, a Tick at 3000000 ms starts nothing; one at 3000001 does.
    if (!lastCheckMs_ || nowMs - *lastCheckMs_ > kCheckIntervalMs) {
        // This is recorded even when the thread cannot start, so the retry waits a full interval.
        lastCheckMs_ = nowMs;
        StartCheck();
    }
    return ready_;
}

bool UpdateNotifier::CheckRunning() const
{
    std::lock_guard<std::mutex> guard(resultMutex_);
    // A worker that has posted its result no longer counts as running, though it is not yet
    // joined.
    return worker_.joinable() && !result_;
}

void UpdateNotifier::StartCheck()
{
    if (!updater_) {
        updater_ = std::make_unique<HttpUpdate>(ownBuild_);
        updater_->SetUrl(url_);
    }
    {
        std::lock_guard<std::mutex> guard(resultMutex_);
        result_.reset();
    }
    try {
        worker_ = std::thread([this] {
            Result r;
            r.ok = updater_->Check(r.build, r.extra);
            // The next check is far away: no reason to keep the connection meanwhile.
            updater_->Disconnect();
            std::lock_guard<std::mutex> guard(resultMutex_);
            result_ = std::move(r);
        });
        ++checksStarted_;
    } catch (const std::system_error &) {
        // No thread now; the next interval tries again.
    }
}

void UpdateNotifier::Collect()
{
    std::optional<Result> finished;
    {
        std::lock_guard<std::mutex> guard(resultMutex_);
        // result_ is set only as the worker's last step, so a posted result means the join below
        // does not wait on the network.
        if (!worker_.joinable() || !result_)
            return;
        finished.swap(result_);
    }
    worker_.join();
    if (!finished->ok)
        return;
    build_ = finished->build;
    extra_ = finished->extra;
    if (updater_->IsNewer(build_))
        ready_ = true;
}
