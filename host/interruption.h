// SIGINT and SIGTERM end a decode like a failed output: the loop stops, the
// outputs' temporary files are removed, and the process then ends by the
// signal it got.
#ifndef MPEGVIDEO_HOST_INTERRUPTION_H
#define MPEGVIDEO_HOST_INTERRUPTION_H

void CatchInterruptions();
// The signal caught, else 0.
int Interruption();
// Ends the process by the signal caught, if any.
void EndByInterruption();

#endif
