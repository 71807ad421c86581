#include "app/session.h"

Session::Session(Application &app, DevProxyOptions device)
    : app_(app), device_(app, std::move(device)),
      live_(app, view_, {device_.Clock(), device_.Resamplers(), device_.Proxy()}), activeRecord_(live_.Buffers()),
      shell_(app, live_, &device_)
{
    // The converter start resets the filters and the live buffer of this path.
    device_.SetConverterHooks(&live_);
}

Session::~Session() { device_.SetConverterHooks(nullptr); }
