' A late-binding client of the module, as a script host sees it: every
' creatable class by its ProgID, and every method of the information and
' the effect interface through IDispatch, with the type information the
' system reads from the registered type library. Ends with "N passed, M
' failed"; the script host exits 0 even when a script stops on an error, so
' that line is the result.
Option Explicit
On Error Resume Next

Const kNotImplemented = 445   ' the method's E_NOTIMPL, as the script sees it
Const kTypeMismatch = 13      ' a structure out-parameter has no VARIANT form
Const kNoSuchMember = 438

Dim passed, failed
passed = 0
failed = 0

Sub Check(ok, what)
  If ok Then
    passed = passed + 1
  Else
    failed = failed + 1
    WScript.Echo "FAIL " & what
  End If
End Sub

' The error of the last call, cleared for the next one.
Function LastError()
  LastError = Err.Number
  Err.Clear
End Function

Dim classes, name, o
classes = Array("DRPluginInfo", "VideoCrossFade", "VideoFadeIn", "VideoWatermark", _
                "VideoFadeOut", "VideoOverlay", "VideoChromaKey", "VideoWipe", "DRVideoEffectPlugin")
For Each name In classes
  Err.Clear
  Set o = Nothing
  Set o = CreateObject("Dravik." & name)
  Check LastError() = 0 And IsObject(o), "CreateObject(Dravik." & name & ")"
  If IsObject(o) Then
    If Not (o Is Nothing) Then
      ' The default interface, named by the registered type library.
      Dim expected
      expected = "I" & name
      Check TypeName(o) = expected, name & ": TypeName " & TypeName(o) & ", expected " & expected
      ' The version-dependent ProgID makes the same class.
      Dim again
      Set again = CreateObject("Dravik." & name & ".1")
      Check LastError() = 0 And TypeName(again) = expected, "CreateObject(Dravik." & name & ".1)"
      Set again = Nothing
    End If
  End If
Next
Set o = Nothing

' The information interface, every method.
Dim info, s1, s2, s3, s4, g1, g2, major, minor, build, kind, icon, copy
Set info = CreateObject("Dravik.DRPluginInfo")
If IsObject(info) Then
  info.GetPluginInfo s1, s2, s3, s4, g1, g2
  Check LastError() = kTypeMismatch, "GetPluginInfo: its GUID out-parameters cannot be variants"
  major = 7
  info.GetPluginVersion major, minor, build
  Check LastError() = kNotImplemented, "GetPluginVersion: not implemented by the generic class"
  Check major = 7, "GetPluginVersion: a failed call changed its argument"
  info.GetPluginType kind
  Check LastError() = kTypeMismatch, "GetPluginType: its GUID out-parameter cannot be a variant"
  info.DoPluginProperties
  Check LastError() = 0, "DoPluginProperties"
  info.GetPluginIcon icon
  Check LastError() = 0, "GetPluginIcon"
  info.MakeDuplicateInstance copy
  Check LastError() = 0, "MakeDuplicateInstance"
  ' Names are found without regard to case; unknown ones are refused.
  info.getpluginversion major, minor, build
  Check LastError() = kNotImplemented, "getpluginversion in lower case"
  info.Render
  Check LastError() = kNoSuchMember, "a name the interface does not have"
End If
Set info = Nothing

' The effect interface, every method.
Dim effect, track, duration, offset
Set effect = CreateObject("Dravik.DRVideoEffectPlugin")
If IsObject(effect) Then
  effect.Init
  Check LastError() = kNotImplemented, "Init"
  effect.Start 2.0, 60
  Check LastError() = kNotImplemented, "Start"
  effect.ProcessFrame Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, 0.5, 15
  Check LastError() = kNotImplemented, "ProcessFrame"
  track = 3
  effect.End track
  Check LastError() = kNotImplemented, "End"
  effect.Shutdown
  Check LastError() = kNotImplemented, "Shutdown"
  ' The queries succeed and leave their out-values alone.
  duration = 1.5
  effect.GetDuration duration
  Check LastError() = 0 And duration = 1.5, "GetDuration: " & duration
  offset = 0.25
  effect.GetEffectBeginOffset offset
  Check LastError() = 0 And offset = 0.25, "GetEffectBeginOffset: " & offset
  offset = 0.75
  effect.GetEffectEndOffset offset
  Check LastError() = 0 And offset = 0.75, "GetEffectEndOffset: " & offset
  ' Too few arguments are refused before the call.
  effect.Start 2.0
  Check LastError() <> 0, "Start with one argument"
End If
Set effect = Nothing

WScript.Echo passed & " passed, " & failed & " failed"
