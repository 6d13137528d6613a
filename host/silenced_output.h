// Standard output shut off while one of these lives, for this program and
// the plug-in it loaded alike: the plug-in's probe prints its diagnostic
// lines there, and only the probe command shows them.
#ifndef MPEGVIDEO_HOST_SILENCED_OUTPUT_H
#define MPEGVIDEO_HOST_SILENCED_OUTPUT_H

class SilencedOutput {
public:
    SilencedOutput();
    ~SilencedOutput();
    SilencedOutput(const SilencedOutput&) = delete;
    SilencedOutput& operator=(const SilencedOutput&) = delete;

private:
    int saved = -1;  // standard output's own descriptor, to put back
};

#endif
