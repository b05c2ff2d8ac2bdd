// Built into the reading process of the fuzzing build only (teochew-mdb-read-checked). It starts
// with an empty environment and its standard error on /dev/null, so UndefinedBehaviorSanitizer
// takes its settings from here: on a fault it writes its report to a file and exits with a code
// that libmdb never uses, which fuzz_access can tell from damage. Signals are left alone: libmdb
// crashing on a damaged file is damage, and the caller must see it as it is.
extern "C" const char* __ubsan_default_options() {
  return "exitcode=86:print_stacktrace=1:log_path=/tmp/teochew-mdb-read-checked:"
         "handle_segv=0:handle_sigbus=0:handle_abort=0:handle_sigfpe=0:handle_sigill=0";
}
