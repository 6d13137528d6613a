/* A minimal host in plain C: loads the plug-in by path, lists its decoders,
 * probes the file's first bytes, decodes the file in 4096-byte samples and
 * prints what it got. The tests run it on Linux and, as the Windows zip's
 * example/example_host.c, under Wine.
 *
 * Build it from the zip's folder with MinGW-w64 (32-bit, as the DLL):
 *   gcc -std=c11 -Iinclude example\example_host.c -o example_host.exe
 * Usage: example_host mpegvideo.dll video.m2v */
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <mpegvideo/decoder_info.h>

static unsigned char* ReadWhole(const char* path, long* size) {
    FILE* file = fopen(path, "rb");
    if (file == NULL) return NULL;
    fseek(file, 0, SEEK_END);
    *size = ftell(file);
    fseek(file, 0, SEEK_SET);
    /* Room for the sequence end code pushed after the file. */
    unsigned char* bytes = malloc((size_t)*size + 4);
    if (bytes != NULL && fread(bytes, 1, (size_t)*size, file) != (size_t)*size) {
        free(bytes);
        bytes = NULL;
    }
    fclose(file);
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: example_host PLUGIN FILE\n");
        return 2;
    }
#ifdef _WIN32
    HMODULE library = LoadLibraryA(argv[1]);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s (error %lu)\n", argv[1], GetLastError());
        return 2;
    }
    /* Through a plain function pointer type, as C allows between any two. */
    GetDecoderInfoArrayFunction getArray =
        (GetDecoderInfoArrayFunction)(void (*)(void))GetProcAddress(library, "GetDecoderInfoArray");
#else
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == NULL) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    GetDecoderInfoArrayFunction getArray = (GetDecoderInfoArrayFunction)dlsym(library, "GetDecoderInfoArray");
#endif
    if (getArray == NULL) {
        fprintf(stderr, "%s does not export GetDecoderInfoArray\n", argv[1]);
        return 2;
    }

    const DecoderInfo* decoders = getArray();
    for (const DecoderInfo* info = decoders; info->fourCC != 0; ++info) {
        for (int i = 0; info->name[i] != 0; ++i) putchar((char)info->name[i]);
        printf(" %.4s\n", (const char*)&info->fourCC);
    }

    long size = 0;
    unsigned char* bytes = ReadWhole(argv[2], &size);
    if (bytes == NULL) {
        fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    /* So that the decoder releases the last picture. */
    static const unsigned char kSequenceEnd[4] = {0, 0, 1, 0xB7};
    memcpy(bytes + size, kSequenceEnd, 4);
    size += 4;

    const DecoderInfo* mpeg2 = &decoders[0];
    MediaSample sample;
    memset(&sample, 0, sizeof sample);
    sample.data = bytes;
    sample.length = size < 4096 ? (int32_t)size : 4096;
    StreamInfo stream;
    memset(&stream, 0, sizeof stream);
    int32_t bitRate = 0;
    mpeg2->getStreamInfo(&sample, 0, &stream, &bitRate, 0);
    fflush(stdout);
    printf("probe %dx%d %.2f fps aspect %d:%d\n", stream.width, stream.height, stream.frameRate,
           stream.aspectX, stream.aspectY);

    DecoderConfig config;
    memset(&config, 0, sizeof config);
    config.kind = 2;
    config.videoFormat.width = stream.width;
    config.videoFormat.height = stream.height;
    config.videoFormat.frameRate = stream.frameRate;
    DecoderHandle decoder = mpeg2->createDecoder(&config, 0);
    if (decoder == NULL) return 1;

    int pictures = 0, keyFrames = 0;
    long long lastTime = -1;
    for (long offset = 0; offset < size; offset += 4096) {
        sample.data = bytes + offset;
        sample.length = size - offset < 4096 ? (int32_t)(size - offset) : 4096;
        sample.timeCode = offset == 0 ? 0 : -1;
        mpeg2->putData(decoder, &sample);
        /* Every picture the sample completes; each is valid until the next call. */
        const DecodedFrame* frame;
        while ((frame = mpeg2->getFrame(decoder)) != NULL) {
            ++pictures;
            keyFrames += frame->keyFrame;
            lastTime = frame->presentationTime;
        }
    }
    mpeg2->destroyDecoder(decoder);
    printf("pictures %d key frames %d last time %lld\n", pictures, keyFrames, lastTime);
    free(bytes);
#ifdef _WIN32
    FreeLibrary(library);
#else
    dlclose(library);
#endif
    return 0;
}
