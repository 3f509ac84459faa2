extends SceneTree

# Mounts every pack named by the plan, then walks all of res:// and reports
# each file the engine sees with its size and SHA-256, read back through its
# res:// path.
#
# Environment: BRIMLOW_GODOT_PLAN (JSON {"packs": [absolute paths]}) and
# BRIMLOW_GODOT_REPORT (JSON {"mounted": {path: bool}, "files": {res path:
# {"size": n, "sha256": hex}}, "unreadable": [res paths]}).

const JsonIO = preload("json_io.gd")


func _init():
	# A runtime error below ends _init early; the exit status then stays 1.
	quit(1)
	var plan = JsonIO.load_json(OS.get_environment("BRIMLOW_GODOT_PLAN"))
	if plan == null:
		return
	var report = {"mounted": {}, "files": {}, "unreadable": []}
	for pack in plan["packs"]:
		report["mounted"][pack] = ProjectSettings.load_resource_pack(pack, false)
	_walk("res://", report)
	if not JsonIO.save_json(OS.get_environment("BRIMLOW_GODOT_REPORT"), report):
		return
	print("BRIMLOW_GODOT_DONE")
	quit(0)


func _walk(dir_path, report):
	var dir = Directory.new()
	if dir.open(dir_path) != OK:
		report["unreadable"].append(dir_path)
		return
	dir.list_dir_begin(true, false)
	var name = dir.get_next()
	while name != "":
		var path = dir_path.plus_file(name)
		if dir.current_is_dir():
			_walk(path, report)
		else:
			_describe(path, report)
		name = dir.get_next()
	dir.list_dir_end()


func _describe(path, report):
	var file = File.new()
	if file.open(path, File.READ) != OK:
		report["unreadable"].append(path)
		return
	var size = file.get_len()
	file.close()
	report["files"][path] = {"size": size, "sha256": file.get_sha256(path)}
