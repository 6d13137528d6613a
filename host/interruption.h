// A signal that ends the program (SIGINT, SIGTERM, SIGHUP, SIGPIPE,
// SIGQUIT; on Windows SIGINT and SIGTERM) ends a decode like a failed
// output: the loop stops, the outputs' temporary files are removed, and
// the process then ends by the signal it got.
#ifndef MPEGVIDEO_HOST_INTERRUPTION_H
#define MPEGVIDEO_HOST_INTERRUPTION_H

void CatchInterruptions();
// The signal caught, else 0.
int Interruption();
// "SIGINT", for the message that says what the interruption left.
const char* SignalName(int signal);
// Ends the process by the signal caught, if any.
void EndByInterruption();

#endif
