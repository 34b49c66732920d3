/* Develops one RAW picture through the installed library, as an outside program does:
 * develop_sample IN OUT writes the delivered rows to OUT exactly as they came, and checks them
 * against the shape the library announced beforehand. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <rawmill/rawmill.h>

/* The context behind one stream: the callbacks receive it as their void pointer. A NULL file means
   closed, and written adds up the bytes of every write, whatever the seeks in between, so main can
   compare the total with the announced shape. */
typedef struct FileStream {
    const char* path;
    FILE* file;
    unsigned long written;
} FileStream;

/* Packs the low 16 bits of errno into a result code; an errno of 2 gives 0x7E000002. The fixed
   high bits keep the code different from 0 even when errno is 0, so a failure cannot read as
   success. */
static int32_t failure(void) {
    return 0x7E000000 | (errno & 0xFFFF);
}

static void streamOpen(void* context, uint32_t mode, int32_t* result) {
    FileStream* s = (FileStream*)context;
    /* A stream may be opened again while still open. Closing the old handle first avoids leaking
       it, and the new one starts at the beginning of the file. */
    if (s->file != NULL) {
        fclose(s->file);
    }
    /* Only the low 16 bits choose the mode. Every mode other than OPEN_READ empties an existing
       file or creates a new one. */
    s->file = fopen(s->path, (mode & 0xFFFFu) == OPEN_READ ? "rb" : "w+b");
    *result = s->file != NULL ? 0 : failure();
}

static void streamClose(void* context, int32_t* result) {
    FileStream* s = (FileStream*)context;
    *result = 0;
    /* Closing a stream that is not open succeeds. The handle is cleared even when fclose fails,
       because it may not be used again after that call. */
    if (s->file != NULL && fclose(s->file) != 0) {
        *result = failure();
    }
    s->file = NULL;
}

static void streamRead(void* context, void* buffer, uint32_t* count, int32_t* result) {
    FileStream* s = (FileStream*)context;
    *count = (uint32_t)fread(buffer, 1, *count, s->file);
    *result = ferror(s->file) ? failure() : 0;
}

static void streamWrite(void* context, const void* buffer, uint32_t* count, int32_t* result) {
    FileStream* s = (FileStream*)context;
    /* The request is kept aside because count is overwritten with what was really written; a
       shorter write is reported as a failure. */
    const uint32_t wanted = *count;
    *count = (uint32_t)fwrite(buffer, 1, wanted, s->file);
    s->written += *count;
    *result = *count == wanted ? 0 : failure();
}

static uint32_t streamTell(void* context, int32_t* result) {
    FileStream* s = (FileStream*)context;
    const long position = ftell(s->file);
    if (position < 0) {
        *result = failure();
        return 0;
    }
    *result = 0;
    return (uint32_t)position;
}

static uint32_t streamSeek(void* context, uint32_t origin, int32_t offset, int32_t* result) {
    FileStream* s = (FileStream*)context;
    int whence = SEEK_SET;
    /* An origin that is neither the current position nor the end counts from the start. */
    if ((origin & 0xFFFFu) == SEEK_CURRENT) {
        whence = SEEK_CUR;
    } else if ((origin & 0xFFFFu) == SEEK_FROM_END) {
        whence = SEEK_END;
    }
    if (fseek(s->file, offset, whence) != 0) {
        *result = failure();
        return 0;
    }
    /* fseek returns only a status, so the new position has to be asked for separately. */
    return streamTell(context, result);
}

static StreamInterface interfaceOf(FileStream* s) {
    StreamInterface stream;
    /* Fields not set below stay zero. The record keeps a pointer to the caller's FileStream, which
       must therefore outlive it. */
    memset(&stream, 0, sizeof stream);
    stream.context = s;
    stream.kind2 = 2;
    stream.progressMode = PROGRESS_NONE;
    stream.open = streamOpen;
    stream.close = streamClose;
    stream.read = streamRead;
    stream.write = streamWrite;
    stream.seek = streamSeek;
    stream.tell = streamTell;
    return stream;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: develop_sample IN OUT\n");
        return 2;
    }
    FileStream in = {argv[1], NULL, 0};
    FileStream out = {argv[2], NULL, 0};
    StreamInterface source = interfaceOf(&in);
    StreamInterface destination = interfaceOf(&out);
    DevelopParams params;
    memset(&params, 0, sizeof params); /* the library fills in its defaults */

    const RawmillDevelopOptions options = RAWMILL_DEVELOP_OPTIONS_INIT;
    RawmillShape shape;
    memset(&shape, 0, sizeof shape);
    /* The record carries its own size, so this has to follow the memset and come before the call. */
    shape.size = sizeof shape;
    int32_t result = rawmill_develop_shape(&source, &options, &shape);
    /* The destination is passed only to this second call, so a failed shape query leaves OUT
       untouched. */
    if (result == RAWMILL_RESULT_OK) {
        result = Pixora_DevelopV27(&source, DEVELOP_FULL, 0, OUTPUT_RGB8, &params, &destination,
                                   NULL, 0);
    }
    /* Closes whatever handles are still open after the calls, on success and failure alike. */
    if (in.file != NULL) {
        fclose(in.file);
    }
    if (out.file != NULL) {
        fclose(out.file);
    }
    if (result != RESULT_OK) {
        fprintf(stderr, "develop_sample: %s: %s (0x%X)\n", argv[1], rawmill_result_name(result),
                (unsigned)result);
        return 1;
    }
    /* For example, 100 rows of 300 bytes require exactly 30000 written bytes. An empty output
       fails even if the shape's product is zero too. */
    if (out.written == 0 || out.written != (unsigned long)shape.rows * shape.rowBytes) {
        fprintf(stderr, "develop_sample: %lu bytes are not %u rows of %u bytes\n", out.written,
                (unsigned)shape.rows, (unsigned)shape.rowBytes);
        return 1;
    }
    printf("%lu bytes\n", out.written);
    return 0;
}
