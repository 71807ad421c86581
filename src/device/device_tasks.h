#pragma once
// The two periodic tasks of the link: the stream task serves the stream variant every 5 ms, the
// watcher looks at the link every 500 ms and says when it comes up or goes away.

#include "foundation/mtaskmanager.h"

class DevProxy;

class tCh340DevHandler : public MTaskBase {
public:
    static constexpr float kPeriodMs = 5;

    explicit tCh340DevHandler(DevProxy &proxy, MTaskManager manager = MTaskManager());
    ~tCh340DevHandler() override;
    void Run() override;

private:
    DevProxy &proxy_;
};

// What the watcher tells the application.
class LinkWatchListener {
public:
    virtual ~LinkWatchListener() = default;
    virtual void LinkEstablished() = 0;
    virtual void LinkLost() = 0;
};

class tConnectChecker : public MTaskBase {
public:
    static constexpr float kPeriodMs = 500;

    tConnectChecker(DevProxy &proxy, LinkWatchListener &listener, MTaskManager manager = MTaskManager());
    ~tConnectChecker() override;
    void Run() override;
    bool ShownAsConnected() const { return shownConnected_; }

private:
    DevProxy &proxy_;
    LinkWatchListener &listener_;
    bool shownConnected_ = false;
};
