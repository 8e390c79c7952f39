/*
 * Runs a builder function to its end on a separate POSIX thread with a stack size of the program's
 * choosing, and gives the caller either the built context or the reason there is none. Both
 * threads use one job in the caller's stack frame. They need no lock for it, because the caller
 * reads the outcome only after the join.
 */
#include "program/context_thread.hpp"

#include <pthread.h>

#include <exception>

namespace tarvoni::program {

namespace {

struct Job {
  const std::function<Result<context::AppContext>()>* build;
  ContextThreadOutcome outcome;
};

// An exception that left a thread's entry function would end the whole process, so it is turned
// into a BuildFailed outcome here.
void* run_job(void* data) {
  auto* job = static_cast<Job*>(data);
  try {
    auto built = (*job->build)();
    if (built) {
      job->outcome.context = std::move(*built);
    } else {
      job->outcome.failure = ContextThreadFailure::BuildFailed;
      job->outcome.error = built.error();
    }
  } catch (const std::exception& error) {
    job->outcome.failure = ContextThreadFailure::BuildFailed;
    job->outcome.error = error.what();
  } catch (...) {
    job->outcome.failure = ContextThreadFailure::BuildFailed;
    job->outcome.error = "unknown failure";
  }
  return nullptr;
}

}  // namespace

ContextThreadOutcome build_context_on_thread(const std::function<Result<context::AppContext>()>& build) {
  Job job{&build, {}};
  pthread_attr_t attributes;
  pthread_t thread;
  bool created = pthread_attr_init(&attributes) == 0 &&
                 pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                 pthread_create(&thread, &attributes, run_job, &job) == 0;
  // The attributes matter only while the thread is being created, so they can go while it still
  // runs.
  pthread_attr_destroy(&attributes);
  if (!created) {
    job.outcome.failure = ContextThreadFailure::ThreadNotCreated;
    // The move is spelled out because a plain return of a local's member would copy the context.
    return std::move(job.outcome);
  }
  pthread_join(thread, nullptr);
  return std::move(job.outcome);
}

}  // namespace tarvoni::program
