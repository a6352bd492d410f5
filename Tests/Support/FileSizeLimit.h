#pragma once

#if defined(__linux__)
    #include <csignal>
    #include <sys/resource.h>

// Files cannot grow beyond `limit` bytes while one of these lives, and a write beyond fails
// instead of stopping the process, so a copy or write fails part-way.
class FileSizeLimit
{
public:
    explicit FileSizeLimit (rlim_t limit)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = limit;
        setrlimit (RLIMIT_FSIZE, &lowered);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
#endif
