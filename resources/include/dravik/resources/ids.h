/* The module's resource ids: dialog templates and their controls, icon
   bitmaps, registration scripts and the type library. The C++ code and the
   resource scripts include this file, and the build reads it to embed the
   resources, so a number is written here and nowhere else.

   Keep to one "#define NAME number" per line: the run-time template parser
   and the build read only that form. A row whose comment starts with
   resource types ("TYPE[+TYPE] path", the path under resources/) is embedded
   under its id from that file; a row without one names a control, or a
   resource the module deliberately does not hold. */
#ifndef DRAVIK_RESOURCES_IDS_H
#define DRAVIK_RESOURCES_IDS_H

/* Type library. The platform loads a module's type library from resource 1. */
#define IDR_TYPELIB 1 /* TYPELIB typelib/dravik.idl */

/* Registration scripts, one per class of the module. */
#define IDR_DRVIDEOEFFECTPLUGIN 101 /* REGISTRY registry/DRVideoEffectPlugin.rgs */
#define IDR_DRPLUGININFO 102        /* REGISTRY registry/DRPluginInfo.rgs */
#define IDR_VIDEOCROSSFADE 104      /* REGISTRY registry/VideoCrossFade.rgs */
#define IDR_VIDEOFADEIN 105         /* REGISTRY registry/VideoFadeIn.rgs */
#define IDR_VIDEOFADEOUT 106        /* REGISTRY registry/VideoFadeOut.rgs */
#define IDR_VIDEOOVERLAY 107        /* REGISTRY registry/VideoOverlay.rgs */
#define IDR_VIDEOCHROMAKEY 108      /* REGISTRY registry/VideoChromaKey.rgs */
#define IDR_VIDEOWIPE 109           /* REGISTRY registry/VideoWipe.rgs */
#define IDR_VIDEOWATERMARK 110      /* REGISTRY registry/VideoWatermark.rgs */

/* Icon bitmaps, 80 x 60, 24 bits per pixel (tools/make_icons.py). */
#define IDB_CROSSFADE 202 /* BITMAP icons/202.bmp */
#define IDB_FADEIN 203    /* BITMAP icons/203.bmp */
#define IDB_FADEOUT 204   /* BITMAP icons/204.bmp */
#define IDB_WIPE 207      /* BITMAP icons/207.bmp */
#define IDB_WATERMARK 215 /* BITMAP icons/215.bmp */
/* Bitmaps the overlay and the chroma key ask for and the module does not
   hold, so those icon requests fail as the hosts know them to. */
#define IDB_OVERLAY 205
#define IDB_CHROMAKEY 206
#define IDB_OVERLAY_ENTRY 212
#define IDB_CHROMAKEY_ENTRY 208

/* Properties of the cross fade, fade in and fade out. */
#define IDD_FADE 205 /* DIALOG+DLGINIT dialogs/fade.rc */
#define IDC_FADE_DURATION 205
#define IDC_FADE_CHANGE 208
#define IDC_FADE_SWATCH 209

/* Properties of the wipe. */
#define IDD_WIPE 203 /* DIALOG+DLGINIT dialogs/wipe.rc */
#define IDC_WIPE_TYPE 203
#define IDC_WIPE_DURATION 204

/* Properties of the watermark. */
#define IDD_WATERMARK 218 /* DIALOG+DLGINIT dialogs/watermark.rc */
#define IDC_WATERMARK_ALPHA2 210
#define IDC_WATERMARK_ALPHA1 212
#define IDC_WATERMARK_SCALE2 213
#define IDC_WATERMARK_SCALE1 214
#define IDC_WATERMARK_CENTER1_Y 215
#define IDC_WATERMARK_CENTER1_X 216
#define IDC_WATERMARK_CENTER2_Y 217
#define IDC_WATERMARK_CENTER2_X 218
#define IDC_WATERMARK_SECOND_IS_PRIMARY 219
#define IDC_WATERMARK_TOTAL_DURATION 220
#define IDC_WATERMARK_FADE_DURATION 221
#define IDC_WATERMARK_ROTATION_X 222
#define IDC_WATERMARK_ROTATION_Y 223
#define IDC_WATERMARK_CUSTOMIZE 224
#define IDC_WATERMARK_EFFECT 225

#endif /* DRAVIK_RESOURCES_IDS_H */
