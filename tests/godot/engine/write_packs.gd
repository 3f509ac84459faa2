extends SceneTree

# Writes the packs the plan describes with the engine's own PCKPacker.
#
# Environment: BRIMLOW_GODOT_PLAN (JSON {"packs": [{"path": absolute output
# path, "alignment": n, "entries": [[res path, absolute source path], ...]}]})
# and BRIMLOW_GODOT_REPORT (JSON [{"path": ..., "errors": [error codes of
# pck_start, each add_file and flush]}]).

const JsonIO = preload("json_io.gd")


func _init():
	# A runtime error below ends _init early; the exit status then stays 1.
	quit(1)
	var plan = JsonIO.load_json(OS.get_environment("BRIMLOW_GODOT_PLAN"))
	if plan == null:
		return
	var report = []
	for pack in plan["packs"]:
		var packer = PCKPacker.new()
		var errors = [packer.pck_start(pack["path"], int(pack["alignment"]))]
		for entry in pack["entries"]:
			errors.append(packer.add_file(entry[0], entry[1]))
		errors.append(packer.flush(false))
		report.append({"path": pack["path"], "errors": errors})
	if not JsonIO.save_json(OS.get_environment("BRIMLOW_GODOT_REPORT"), report):
		return
	print("BRIMLOW_GODOT_DONE")
	quit(0)
