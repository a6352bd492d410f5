#include "Clap/ClapEventLoop.h"

#include <algorithm>

#if JUCE_LINUX || JUCE_BSD

namespace juce
{
// The framework's own plug-in clients drive its Linux message queue through this function.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// The framework's message loop on a thread of its own, for hosts that cannot run it. Shared by
// every instance in the process, like the framework's other plug-in clients do.
class ClapPrivateMessageThread : public juce::Thread
{
public:
    ClapPrivateMessageThread() : juce::Thread ("Nimbara CLAP message thread")
    {
        startThread (juce::Thread::Priority::high);
        started.wait (10000);
    }

    ~ClapPrivateMessageThread() override
    {
        signalThreadShouldExit();
        stopThread (-1);
    }

    void run() override
    {
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        started.signal();

        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

private:
    juce::WaitableEvent started;
};

namespace
{
// Often enough for the framework's 30 Hz editor timers when a host offers no descriptors.
constexpr uint32_t timerPeriodMs = 10;
} // namespace

ClapEventLoop::ClapEventLoop (const clap_host& h) : host (h) {}

ClapEventLoop::~ClapEventLoop() { detach(); }

void ClapEventLoop::attach()
{
    if (attached)
        return;

    attached = true;

    if (host.get_extension != nullptr)
    {
        fdSupport = static_cast<const clap_host_posix_fd_support*> (host.get_extension (&host, CLAP_EXT_POSIX_FD_SUPPORT));
        timerSupport = static_cast<const clap_host_timer_support*> (host.get_extension (&host, CLAP_EXT_TIMER_SUPPORT));
    }

    if (fdSupport != nullptr && (fdSupport->register_fd == nullptr || fdSupport->unregister_fd == nullptr))
        fdSupport = nullptr;

    if (timerSupport != nullptr && (timerSupport->register_timer == nullptr || timerSupport->unregister_timer == nullptr))
        timerSupport = nullptr;

    hostDriven = fdSupport != nullptr || timerSupport != nullptr;

    if (! hostDriven)
    {
        privateThread = std::make_unique<juce::SharedResourcePointer<ClapPrivateMessageThread>>();
        return;
    }

    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();

    if (timerSupport != nullptr && ! timerSupport->register_timer (&host, timerPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;

    if (fdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        syncRegisteredFds();
    }
}

void ClapEventLoop::detach()
{
    if (! attached)
        return;

    attached = false;

    if (fdSupport != nullptr)
    {
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        for (const auto fd : registeredFds)
            fdSupport->unregister_fd (&host, fd);

        registeredFds.clear();
    }

    if (timerSupport != nullptr && timerId != CLAP_INVALID_ID)
        timerSupport->unregister_timer (&host, timerId);

    timerId = CLAP_INVALID_ID;
    privateThread.reset();
}

void ClapEventLoop::onFd (int fd, uint32_t)
{
    if (! hostDriven)
        return;

    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
}

void ClapEventLoop::onTimer (clap_id id)
{
    if (hostDriven && id == timerId)
        dispatchPendingMessages();
}

void ClapEventLoop::fdCallbacksChanged()
{
    // The framework opens descriptors lazily (the X11 connection on the first window); the host
    // must watch the new set. Registration happens on the message thread, the host's main thread.
    syncRegisteredFds();
}

void ClapEventLoop::syncRegisteredFds()
{
    if (fdSupport == nullptr)
        return;

    auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
    std::sort (current.begin(), current.end());

    for (const auto fd : registeredFds)
        if (! std::binary_search (current.begin(), current.end(), fd))
            fdSupport->unregister_fd (&host, fd);

    for (const auto fd : current)
        if (! std::binary_search (registeredFds.begin(), registeredFds.end(), fd))
            fdSupport->register_fd (&host, fd, CLAP_POSIX_FD_READ | CLAP_POSIX_FD_ERROR);

    registeredFds = std::move (current);
}

void ClapEventLoop::dispatchPendingMessages()
{
    // Bounded, so a flood of messages cannot hold the host's main thread for long.
    for (int i = 0; i < 64; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

#else

ClapEventLoop::ClapEventLoop (const clap_host& h) : host (h), hostDriven (true) {}
ClapEventLoop::~ClapEventLoop() = default;
void ClapEventLoop::attach() {}
void ClapEventLoop::detach() {}
void ClapEventLoop::onFd (int, uint32_t) {}
void ClapEventLoop::onTimer (clap_id) {}

#endif
