/* The floor for a GStreamer player: playbin, audio only, to a sink given as a description,
 * polled every 200 ms for its end, its errors and a stop request (SIGTERM or SIGINT).
 *
 *     floor_player FILE SINK-DESCRIPTION
 *
 * What any player on GStreamer has to spend; the player benchmark compares Melorin with it. */
#include <gst/gst.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/signalfd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: floor_player FILE SINK-DESCRIPTION\n");
        return 2;
    }
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_BLOCK, &stops, NULL); /* before any thread, so all of them block it */
    struct pollfd stop = {signalfd(-1, &stops, SFD_CLOEXEC), POLLIN, 0};
    gst_init(NULL, NULL);
    gchar* uri = gst_filename_to_uri(argv[1], NULL);
    GstElement* sink = gst_parse_bin_from_description(argv[2], TRUE, NULL);
    GstElement* player = gst_element_factory_make("playbin", NULL);
    if (stop.fd < 0 || uri == NULL || sink == NULL || player == NULL) return 1;
    g_object_set(player, "uri", uri, "flags", 0x2 /* audio */, "audio-sink", sink, NULL);
    GstBus* bus = gst_element_get_bus(player);
    gst_element_set_state(player, GST_STATE_PLAYING);
    int status = 0;
    for (;;) {
        gint64 position = 0;
        gst_element_query_position(player, GST_FORMAT_TIME, &position);
        GstMessage* message =
            gst_bus_pop_filtered(bus, (GstMessageType)(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (message != NULL) {
            status = GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR;
            gst_message_unref(message);
            break;
        }
        if (poll(&stop, 1, 200) != 0) break;
    }
    gst_element_set_state(player, GST_STATE_NULL);
    gst_object_unref(bus);
    gst_object_unref(player);
    g_free(uri);
    return status;
}
