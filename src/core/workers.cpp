// workers.cpp - solver thread setting and the blocking worker pool.
#include "core/workers.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Keeps the wanted number of solver threads and runs the numbered parts of a job on workers that
// stay alive between jobs. runParts hands the job to Pool::run, which starts missing workers,
// publishes the job under m_ and then takes parts alongside them. next_ gives out the part numbers
// and pending_ counts the parts not yet ended. busy_ admits one job at a time and also keeps stop
// from joining workers during a job.
std::atomic<int> requestedThreads{0};

// m_ guards the job's fields and the flags; threads_ is touched only while busy_ is held. body_ is
// read without m_, which works because it stays unchanged until pending_ is 0.
class Pool {
public:
    // Destroying a std::thread that is still joinable would end the program.
    ~Pool() { stop(); }

    // Runs the job on `parts` threads (this one included); false when the pool is busy.
    bool run(int parts, const std::function<void(int)>& body) {
        std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return false;
        // Workers are started before the job is published, so a failing thread start leaves no
        // half-run job behind.
        grow(parts - 1);
        {
            std::lock_guard<std::mutex> g(m_);
            body_ = &body;
            parts_ = parts;
            next_ = 1;  // part 0 is the caller's
            pending_ = parts - 1;
            error_ = nullptr;
            ++generation_;
        }
        start_.notify_all();
        runPart(0);
        // Parts not yet taken by a worker are run here too.
        for (;;) {
            int p;
            {
                std::lock_guard<std::mutex> g(m_);
                if (next_ >= parts_) break;
                p = next_++;
            }
            runPart(p);
            std::lock_guard<std::mutex> g(m_);
            // No notify is needed: the caller is the one who waits on done_.
            --pending_;
        }
        std::unique_lock<std::mutex> g(m_);
        // `body` belongs to the caller, so run may not return while a worker still uses it.
        done_.wait(g, [this] { return pending_ == 0; });
        body_ = nullptr;
        if (error_) {
            std::exception_ptr e = error_;
            error_ = nullptr;
            std::rethrow_exception(e);
        }
        return true;
    }

    // Joins every worker (when no job runs).
    void stop() {
        std::unique_lock<std::mutex> busy(busy_, std::try_to_lock);
        if (!busy.owns_lock()) return;
        {
            std::lock_guard<std::mutex> g(m_);
            quit_ = true;
        }
        start_.notify_all();
        // m_ is free during the joins, as each worker must take it to see quit_.
        for (std::thread& t : threads_) t.join();
        threads_.clear();
        std::lock_guard<std::mutex> g(m_);
        quit_ = false;
        running_ = 0;
    }

    int running() {
        std::lock_guard<std::mutex> g(m_);
        return running_;
    }

private:
    void grow(int workers) {
        while (static_cast<int>(threads_.size()) < workers) {
            threads_.emplace_back([this] { loop(); });
            std::lock_guard<std::mutex> g(m_);
            ++running_;
        }
    }

    // An exception leaving a worker's thread function would end the program, so it is kept for run
    // to rethrow.
    void runPart(int p) {
        try {
            (*body_)(p);
        } catch (...) {
            std::lock_guard<std::mutex> g(m_);
            if (!error_) error_ = std::current_exception();
        }
    }

    void loop() {
        unsigned long seen = 0;
        std::unique_lock<std::mutex> g(m_);
        for (;;) {
            // The generation number tells a new job from the one already seen; a worker that wakes
            // after all parts are taken goes on waiting.
            start_.wait(g, [&] { return quit_ || (generation_ != seen && next_ < parts_); });
            if (quit_) return;
            seen = generation_;
            while (next_ < parts_) {
                const int p = next_++;
                g.unlock();
                runPart(p);
                g.lock();
                if (--pending_ == 0) done_.notify_all();
            }
        }
    }

    std::mutex busy_;  // held by the caller of a job
    std::mutex m_;
    std::condition_variable start_, done_;
    std::vector<std::thread> threads_;
    const std::function<void(int)>* body_ = nullptr;
    int parts_ = 0, next_ = 0, pending_ = 0, running_ = 0;
    unsigned long generation_ = 0;
    bool quit_ = false;
    std::exception_ptr error_;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

// Negative numbers count as 0. During a running job stop returns at once and the workers stay.
void setSolverThreads(int n) {
    requestedThreads.store(n < 0 ? 0 : n);
    if (n == 1) pool().stop();
}

int requestedSolverThreads() { return requestedThreads.load(); }

int solverThreads() {
    const int n = requestedThreads.load();
    if (n > 0) return n;
    // The standard library may report 0 when the count is unknown.
    const unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1 : static_cast<int>(h);
}

int solverThreadsFor(long n) { return n >= kSolverThreadOrder ? solverThreads() : 1; }

void runParts(int parts, const std::function<void(int)>& body) {
    if (parts < 2 || !pool().run(parts, body))
        for (int p = 0; p < parts; ++p) body(p);
}

int solverWorkersRunning() { return pool().running(); }
